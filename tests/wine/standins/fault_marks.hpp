#pragma once
// How the stand-in runtime marks a line of its log that shows a fault of the
// program: a call on a dead or released object, a release too many, a leaked
// reference, a call from the wrong thread or after the window was destroyed;
// and of a test: a page-script verb, a fail step or a setting the stand-in
// does not know.
namespace standin {

inline constexpr const char* kFaultMarks[] = {"DEAD-CALL",    "OVER-RELEASE", "USE-AFTER-RELEASE",
                                              "LEAK",         "WRONG-THREAD", "AFTER-DESTROY",
                                              "UNKNOWN-VERB", "UNKNOWN-STEP", "UNKNOWN-SETTING"};

}  // namespace standin
