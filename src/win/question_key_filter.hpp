#pragma once
// Keys that reach a question the program asks in a message box on this
// thread: only a person's deliberate key answers it (QuestionKeys). Every
// other key, a scanner's burst above all, is dropped, and the box stays open.
// Mouse clicks are not touched. One filter at a time, for as long as it lives.
#include <windows.h>

namespace zolva {

class QuestionKeyFilter {
 public:
  QuestionKeyFilter();
  ~QuestionKeyFilter();
  QuestionKeyFilter(const QuestionKeyFilter&) = delete;
  QuestionKeyFilter& operator=(const QuestionKeyFilter&) = delete;

  // The question's box, once it has been created; null before.
  [[nodiscard]] static HWND box();
};

}  // namespace zolva
