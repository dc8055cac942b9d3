// Finding and mapping the WebView2 loader: static thread-local data and
// own-module answers of an image mapped from memory, the safe DLL search, and
// Microsoft's own loader built into the executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// Runs the mapping probe (built with clang) with these arguments and gives
// back its report; its exit status goes to `status` when given.
std::string probe(const Case& c, std::vector<std::string> args, const std::string& program = "tls_probe.exe",
                  int* status = nullptr) {
  args.insert(args.begin(), "C:\\t\\bin\\" + program);
  args.push_back(c.win("out.txt"));
  const int exited = rig::runProgram(args);
  if (status) *status = exited;
  const std::string out = rig::readFile(c.host("out.txt"));
  std::remove(c.host("out.txt").c_str());
  return out;
}

// The first line a command of this machine prints, and whether it failed.
std::pair<std::string, bool> firstLineOf(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"(could not run " + command + ")", true};
  char line[1024] = "";
  const std::string said = fgets(line, sizeof line, pipe) ? line : "";
  return {said, pclose(pipe) != 0};
}

// "key=value" lines of a probe's report.
std::string valueOf(const std::string& report, const std::string& key) {
  const size_t at = report.find(key + "=");
  if (at == std::string::npos) return "(no " + key + ")";
  const size_t start = at + key.size() + 1;
  return report.substr(start, report.find('\n', start) - start);
}

// The mapper's tests run its probe, built with clang; the tests of Microsoft's
// loader need that loader.
class Loader : public testing::Test {
 protected:
  static constexpr const char* kNoProbe = "built without clang";
  static constexpr const char* kNoMicrosoftLoader =
      "Microsoft's WebView2Loader.dll is neither in the test material (../shared/webview2) nor in the loader cache "
      "(scripts/fetch-loader)";
  static bool haveProbe() { return rig::exists(rig::windowsBuild("standins/tls_probe.exe")); }
  static bool haveMicrosoftLoader() {
    return !rig::microsoftLoader().empty() && rig::exists(rig::windowsBuild("microsoft/Zolva.exe"));
  }
};

TEST_F(Loader, AMappedImageHasThreadLocalDataAndKnowsItself) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_tls");
  // 42 is the initial value; every thread starts from it and counts on its own.
  EXPECT_EQ(probe(c, {"C:\\t\\bin\\tls_image.dll"}),
            "own-before=intact\n"
            "loading-thread=43,44 own-intact\n"
            "early-thread=43,44 own-intact\n"  // started before the mapping
            "thread-1=43,44 own-intact\n"
            "thread-2=43,44 own-intact\n"
            "loading-thread-again=45,46 own-intact\n"
            // RtlPcToFileHeader, GetModuleHandleExW, GetModuleFileNameW, GetModuleHandleW,
            // GetProcAddress on itself, and a C++ throw caught inside the image.
            "self-check=63\n"
            "thread-events=1\n");
}

TEST_F(Loader, ThreadsEndingWhileAnImageIsMappedLeaveEveryThreadItsData) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_threads_ending");
  // Ten starts, each with 200 threads ending inside the mapping; none may
  // crash, and every thread that runs the image's code starts from 42: the
  // loading thread, one started before the mapping, one the process can't
  // open, and one started after.
  for (int start = 0; start < 10; ++start) {
    SCOPED_TRACE(start);
    EXPECT_EQ(probe(c, {"churn", "C:\\t\\bin\\tls_image.dll"}),
              "loading-thread=43,44 own-intact\n"
              "early-thread=43,44 own-intact\n"
              "locked-thread=43,44 own-intact openable=no\n"
              "later-thread=43,44 own-intact\n");
  }
}

TEST_F(Loader, EntryPointsHearWhatWindowsTellsALoadedDll) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_entry_points");
  const std::string disk = probe(c, {"entries", "disk", "C:\\t\\bin\\tls_image.dll"});
  const std::string memory = probe(c, {"entries", "memory", "C:\\t\\bin\\tls_image.dll"});
  // Process and thread attach and detach, TLS callbacks first, and at the
  // process's end DllMain's detach with lpvReserved set.
  const std::string expected = "tls 1\nmain 1\ntls 2\nmain 2\ntls 3\nmain 3\ntls 0\nmain 0 reserved=1\n";
  EXPECT_EQ(disk, expected);
  EXPECT_EQ(memory, expected);
}

TEST_F(Loader, RelocatableImagesGoToARandomBaseNeverThePreferredOne) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_random_base");
  const std::string first = probe(c, {"map", "C:\\t\\bin\\tls_image.dll"});
  const std::string second = probe(c, {"map", "C:\\t\\bin\\tls_image.dll"});
  ASSERT_NE(valueOf(first, "base").rfind("0x", 0), std::string::npos) << first;
  EXPECT_NE(valueOf(first, "base"), valueOf(second, "base"));
  for (const std::string& run : {first, second}) {
    EXPECT_NE(valueOf(run, "base"), valueOf(run, "preferred")) << run;
    EXPECT_GT(std::stoull(valueOf(run, "base"), nullptr, 16), 0xFFFFFFFFull) << run;  // above 4 GiB
  }
}

TEST_F(Loader, ImagesAlignedBelowAPageAreRefusedByName) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_subpage");
  const std::string why =
      "section alignment 0x200 is below the page size 0x1000; such images are not mapped from memory";
  EXPECT_EQ(probe(c, {"map", "C:\\t\\bin\\subpage_image.dll"}), "error=" + why + "\n");
  // The build refuses it too, before it could be embedded.
  const auto [said, failed] = firstLineOf(std::string(ZOLVA_SOURCE) + "/scripts/loader-info " +
                                          rig::windowsBuild("standins/subpage_image.dll"));
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find(": " + why), std::string::npos) << said;
}

TEST_F(Loader, OwnModuleAnswersAreThoseOfADllWindowsLoaded) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_own_module");
  const std::string report = probe(c, {"own", "C:\\t\\bin\\tls_image.dll"});
  const size_t mapped = report.find("[mapped]\n");
  ASSERT_NE(mapped, std::string::npos) << report;
  std::string loaded = report.substr(0, mapped);
  const std::string own = report.substr(mapped);
  ASSERT_EQ(loaded.rfind("[loaded by Windows]\n", 0), 0u) << report;
  // One known difference: for an ordinal it does not export, Windows says
  // ERROR_INVALID_ORDINAL (182), where Wine's loader says ERROR_PROC_NOT_FOUND.
  for (const char* row : {"ordinal past the table: ", "ordinal below the base: "}) {
    const size_t at = loaded.find(std::string(row) + "fail 127\n");
    ASSERT_NE(at, std::string::npos) << row;
    loaded.replace(at + std::strlen(row), 8, "fail 182");
  }
  EXPECT_EQ(own.substr(own.find('\n') + 1), loaded.substr(loaded.find('\n') + 1));
  // And what they are.
  for (const char* row : {"handle by address, pinned: self\n", "pinned with count unchanged: fail 87\n",
                          "unknown flag: fail 87\n", "no handle to fill: fail 87\n", "export by ordinal: bump\n",
                          "forwarded by name: kernel32 GetTickCount\n", "forwarded by ordinal: kernel32 GetTickCount\n",
                          "missing name: fail 127\n", "free own handle: ok\n", "still there: yes\n"}) {
    EXPECT_NE(own.find(row), std::string::npos) << row << own;
  }
}

TEST_F(Loader, ADllMainThatRefusesHearsItsDetach) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_refused_attach");
  EXPECT_EQ(probe(c, {"refuse", "C:\\t\\bin\\tls_image.dll"}),
            "mapped=error DllMain refused to attach\n"
            "mapped-detached=1\n"
            "loaded-by-windows=refused\n"
            "loaded-by-windows-detached=1\n");
}

TEST_F(Loader, AnImageThatRaisesWhileAttachingFailsToLoadAndHearsItsDetach) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_raised_attach");
  // Raised by DllMain: Windows' loader fails the load too, and the entry
  // points hear the same calls.
  const std::string heard = "tls 1,main 1,tls 0,main 0 reserved=0";
  EXPECT_EQ(probe(c, {"raise", "main", "C:\\t\\bin\\tls_image.dll"}),
            "mapped=error the image raised exception e0005a01 while attaching\n"
            "mapped-detached=1\n"
            "mapped-entries=" +
                heard +
                "\n"
                "loaded-by-windows=refused\n"
                "loaded-by-windows-detached=1\n"
                "loaded-by-windows-entries=" +
                heard + "\n");
}

TEST_F(Loader, AnExceptionInATlsCallbackAtAttachEndsOnlyTheCallbacks) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_raised_tls_attach");
  // As Windows' loader: the exception is dropped and DllMain attaches.
  const std::string tls = probe(c, {"raise", "tls", "C:\\t\\bin\\tls_image.dll"});
  EXPECT_EQ(tls,
            "mapped=loaded\n"
            "mapped-detached=0\n"
            "mapped-entries=tls 1,main 1\n"
            "loaded-by-windows=loaded\n"
            "loaded-by-windows-detached=0\n"
            "loaded-by-windows-entries=tls 1,main 1\n");
}

// An entry point of the image faults while a thread starts or ends: the
// fault stays inside that call, and the executable's own later TLS callback
// and the C runtime's thread_local destructor still run for the thread.
TEST_F(Loader, AnExceptionAtAThreadsStartOrEndStaysInsideTheImage) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_fault_thread");
  for (const char* entry : {"tls", "main"}) {
    for (const char* event : {"thread-attach", "thread-detach"}) {
      for (const char* kind : {"av", "raise"}) {
        const std::string fault = std::string(entry) + ":" + event + ":" + kind;
        SCOPED_TRACE(fault);
        int diskStatus = -1;
        int memoryStatus = -1;
        const std::string disk =
            probe(c, {"fault", "disk", fault, "C:\\t\\bin\\tls_image.dll"}, "tls_probe.exe", &diskStatus);
        const std::string memory =
            probe(c, {"fault", "memory", fault, "C:\\t\\bin\\tls_image.dll"}, "tls_probe.exe", &memoryStatus);
        EXPECT_EQ(disk, "own-attach=1\nown-detach=1\nlocal-destroyed=1\n");
        EXPECT_EQ(memory, disk);
        EXPECT_EQ(diskStatus, 0);
        EXPECT_EQ(memoryStatus, 0);
      }
    }
  }
}

// An entry point faults when it hears the process end: the process still
// ends with its own status.
TEST_F(Loader, AnExceptionAtTheProcessEndLeavesTheExitStatus) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_fault_exit");
  for (const char* entry : {"tls", "main"}) {
    for (const char* kind : {"av", "raise"}) {
      const std::string fault = std::string(entry) + ":process-detach:" + kind;
      SCOPED_TRACE(fault);
      for (const char* how : {"disk", "memory"}) {
        SCOPED_TRACE(how);
        int status = -1;
        EXPECT_EQ(probe(c, {"fault", how, fault, "C:\\t\\bin\\tls_image.dll"}, "tls_probe.exe", &status),
                  "own-attach=1\nown-detach=1\nlocal-destroyed=1\n");
        EXPECT_EQ(status, 0);
      }
    }
  }
}

// A DLL whose DllMain loads another, which attaches or refuses: the outer
// one keeps its answers about itself, both hear the same calls as from
// Windows' loader, the outer its detach once, and the process ends with 0.
TEST_F(Loader, AMappingMadeInsideAnImagesAttachGetsASlotOfItsOwn) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_nested");
  const struct {
    const char* inner;
    const char* entries;
  } cases[] = {
      // In the initialization order, which a DLL joins as its attach begins:
      // the outer first for a thread's start, the inner first for its end
      // and for the process's end.
      {"accept",
       "tls 1\nmain 1\ninner 1\nnested 1\n"                // the outer's attach loads the inner
       "tls 2\nmain 2\ninner 2\ninner 3\ntls 3\nmain 3\n"  // a thread starts and ends
       "inner 0\ntls 0\nmain 0 reserved=1\n"},             // the process ends
      {"refuse",
       "tls 1\nmain 1\ninner 1\ninner 0\nnested 0\n"
       "tls 2\nmain 2\ntls 3\nmain 3\n"
       "tls 0\nmain 0 reserved=1\n"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.inner);
    std::string entries[2];
    int i = 0;
    for (const char* how : {"disk", "memory"}) {
      SCOPED_TRACE(how);
      int status = -1;
      EXPECT_EQ(probe(c, {"nested", how, t.inner, "C:\\t\\bin\\tls_image.dll", "C:\\t\\bin\\inner_image.dll"},
                      "tls_probe.exe", &status),
                "knows-itself=59\n");
      EXPECT_EQ(status, 0);
      entries[i] = rig::readFile(c.host("out.txt.entries"));
      std::remove(c.host("out.txt.entries").c_str());
      ++i;
    }
    EXPECT_EQ(entries[0], t.entries);
    EXPECT_EQ(entries[1], entries[0]);
  }
}

TEST_F(Loader, ZolvaWithABuiltInImageThatRaisesWhileAttachingShowsTheNotice) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_raising_built_in");
  c.installBuild("raising");
  const auto o = c.run(
      {.commandLine = "Zolva.exe -no-shortcut", .env = {{"ZOLVA_TEST_RAISE_AT_ATTACH", "main"}}, .dialog = "cancel"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            std::vector<std::string>{"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: error "
                                     "0000007e: Module not found. -- or from memory: the image raised exception "
                                     "e0005a01 while attaching"});
  EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜"), std::string::npos) << o.dialog;
}

TEST_F(Loader, AMappingThatFailsHalfWayGivesEverythingBack) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_half_way");
  const struct {
    const char* image;
    const char* error;
  } cases[] = {
      {"missing_function.dll", "can't find wsprintfZ in USER32.dll"},
      {"missing_dll.dll", "can't load USERXX.dll"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.image);
    EXPECT_EQ(probe(c, {"halfway", std::string("C:\\t\\bin\\") + t.image, "C:\\t\\bin\\tls_image.dll"}),
              "error=" + std::string(t.error) +
                  "\n"
                  "leaked=no\n"
                  "good=43,44 own-intact\n"
                  "thread=43,44 own-intact\n");
  }
  // Built in, it leaves Zolva.exe where a missing loader does: the line and the notice.
  c.installBuild("missing-import");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            std::vector<std::string>{"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: error "
                                     "0000007e: Module not found. -- or from memory: can't find wsprintfZ in "
                                     "USER32.dll"});
  EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜"), std::string::npos) << o.dialog;
}

TEST_F(Loader, AnExceptionAtAThreadsEndLeavesNothingPointingIntoItsFreedData) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_raised_detach");
  // The first image raises when the first thread ends; then threads start
  // and end, and an image with thread-local data is loaded and used.
  for (const char* how : {"disk", "memory"}) {
    SCOPED_TRACE(how);
    EXPECT_EQ(probe(c, {"raise-at-detach", how, "C:\\t\\bin\\raising_image.dll", "C:\\t\\bin\\tls_image.dll"}),
              "raised=1\n"
              "loading-thread=43,44 own-intact\n"
              "later-thread=43,44 own-intact\n"
              "heap=valid\n");
  }
}

TEST_F(Loader, AThreadStartedByDllMainRunsOnlyOnceTheImageHasAttached) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_thread_at_attach");
  // DllMain starts a thread and returns 200 ms later: the thread hears its
  // attach, and runs, only after that, as with a DLL that Windows loaded.
  const std::string disk = probe(c, {"entries", "disk", "C:\\t\\bin\\tls_image.dll", "thread-at-attach"});
  const std::string memory = probe(c, {"entries", "memory", "C:\\t\\bin\\tls_image.dll", "thread-at-attach"});
  EXPECT_EQ(disk,
            "tls 1\nmain 1\nattached 0\n"               // DllMain returns
            "tls 2\nmain 2\nthread 0\ntls 3\nmain 3\n"  // its thread
            "tls 2\nmain 2\ntls 3\nmain 3\n"            // the probe's
            "tls 0\nmain 0 reserved=1\n");
  EXPECT_EQ(memory, disk);
}

TEST_F(Loader, TheProcessEndingOnAnotherThreadIsHeardOnce) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_exit_on_thread");
  const std::string disk = probe(c, {"entries", "disk", "C:\\t\\bin\\tls_image.dll", "exit-on-thread"});
  const std::string memory = probe(c, {"entries", "memory", "C:\\t\\bin\\tls_image.dll", "exit-on-thread"});
  // The thread that ends the process hears no thread detach; the image hears
  // the process's end once.
  EXPECT_EQ(disk, "tls 1\nmain 1\ntls 2\nmain 2\ntls 3\nmain 3\ntls 2\nmain 2\ntls 0\nmain 0 reserved=1\n");
  EXPECT_EQ(memory, disk);
}

TEST_F(Loader, ARelocationDirectoryEndingInAnEmptyBlockIsApplied) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_empty_reloc_block");
  // Placed away from its preferred base and relocated: its data, exports
  // and own answers all work as those of the image without the empty block.
  const std::string expected = probe(c, {"C:\\t\\bin\\tls_image.dll"});
  EXPECT_EQ(probe(c, {"C:\\t\\bin\\empty_reloc_block.dll"}), expected);
  EXPECT_NE(expected.find("self-check=63\n"), std::string::npos) << expected;
  const std::string placed = probe(c, {"map", "C:\\t\\bin\\empty_reloc_block.dll"});
  EXPECT_NE(valueOf(placed, "base"), valueOf(placed, "preferred")) << placed;
}

TEST_F(Loader, ThreadLocalDataLinkedBeforeTheReserveIsRefused) {
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("loader_misordered");
  // The probe's own thread-locals were linked before the mapper's reserve.
  const std::string out = probe(c, {"C:\\t\\bin\\tls_image.dll"}, "tls_probe_misordered.exe");
  EXPECT_EQ(
      out.rfind("error=the executable's thread-local data does not begin with the image reserve (found at offset ", 0),
      0u)
      << out;
  EXPECT_NE(out.find(", not 8)\n"), std::string::npos) << out;
  // The build's check says why, from the link map.
  const auto [said, failed] =
      firstLineOf(std::string(ZOLVA_SOURCE) + "/scripts/internal/check-tls-layout " +
                  rig::windowsBuild("tests/wine/standins/tls_probe_misordered.map") + " image_tls.cpp.obj");
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("thread-local data of "), std::string::npos) << said;
  EXPECT_NE(said.find("tls_probe_own.obj lies between the C runtime's start marker and the mapped image's reserve"),
            std::string::npos)
      << said;
}

TEST_F(Loader, APlantedLoaderInTheCurrentFolderOrOnPathIsNeverLoaded) {
  Case c("loader_planted");
  c.installRuntime("work");
  c.installRuntime("onpath");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .env = {{"PATH", c.win("onpath") + ";C:\\windows\\system32;C:\\windows"}},
                        .cwd = c.win("work"),
                        .dialog = "cancel"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.stub.empty()) << o.stub.front();
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            std::vector<std::string>{"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: error "
                                     "0000007e: Module not found. -- or from memory: no loader image is built into "
                                     "this executable"});
  EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜"), std::string::npos) << o.dialog;
}

// Where the loader comes from: one on disk beside Zolva.exe first, the one
// built in otherwise, also when a DLL by that name lacks the entry point (it
// is unloaded again).
TEST_F(Loader, TheLoaderOnDiskComesFirstAndTheBuiltInImageServesOtherwise) {
  const struct {
    const char* name;
    const char* onDisk;  // what lies beside Zolva.exe as WebView2Loader.dll
    const char* from;
  } cases[] = {
      {"nothing on disk", "", "memory"},
      {"a loader on disk", "WebView2Loader.dll", "disk"},
      {"a DLL on disk without the entry point", "tls_image.dll", "memory"},
  };
  Case c("loader_choice");
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const std::string onDisk = t.onDisk;
    if (onDisk == "tls_image.dll" && !haveProbe()) continue;  // built without clang
    std::filesystem::remove(c.host("app/WebView2Loader.dll"));
    c.useEmbeddedBuild();
    if (!onDisk.empty()) {
      std::filesystem::copy_file(rig::windowsBuild("standins/" + onDisk), c.host("app/WebView2Loader.dll"));
    }
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "message {\"id\":1}\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.stderrText, "");
    EXPECT_NE(
        o.stubLine("CreateCoreWebView2EnvironmentWithOptions browser=(null)").find(std::string(" from=") + t.from),
        std::string::npos);
    EXPECT_TRUE(o.stubHas(rig::answerLine("1")));
    if (onDisk == "tls_image.dll") EXPECT_TRUE(o.stubHas("Runtime.loaded-from-disk WebView2Loader.dll=0"));
  }
}

TEST_F(Loader, MicrosoftsLoaderFromMemoryWithoutARuntimeShowsTheNotice) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  Case c("microsoft_no_runtime");
  c.installBuild("microsoft");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .unset = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER"},
                        .dialog = "cancel"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Result: 80070002"});
  EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜"), std::string::npos) << o.dialog;
}

TEST_F(Loader, MicrosoftsLoaderWorksWhenItMustBeRelocated) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("microsoft_relocated");
  c.installMicrosoftLoader("image");
  // Its preferred base was taken, yet its code and data answer correctly: the
  // versions compare as numbers, and without a runtime none is found.
  EXPECT_EQ(probe(c, {"relocated", c.win("image\\WebView2Loader.dll")}),
            "moved=1\ncompare=00000000 1\nversion=80070002 none\n");
}

TEST_F(Loader, MicrosoftsLoaderAnswersAThreadStartedBeforeTheMappingLikeTheLoadingThread) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("microsoft_early_thread");
  c.installMicrosoftLoader("image");
  c.installStandInBrowser("runtime");
  // The stand-in runtime's version resource says 120.0.2210.91.
  EXPECT_EQ(probe(c, {"version", c.win("image\\WebView2Loader.dll"), c.win("runtime")}),
            "early-thread=00000000 120.0.2210.91\n"
            "loading-thread=00000000 120.0.2210.91\n");
}

TEST_F(Loader, MicrosoftsLoaderGoesToTwoRandomBasesInTwoStarts) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  if (!haveProbe()) GTEST_SKIP() << kNoProbe;
  Case c("microsoft_random_base");
  c.installMicrosoftLoader("image");
  std::string bases[2];
  for (std::string& base : bases) {
    const std::string out = probe(c, {"map", c.win("image\\WebView2Loader.dll")});
    EXPECT_NE(out.find("preferred=0x180000000\n"), std::string::npos) << out;
    base = out.substr(0, out.find('\n'));
    EXPECT_EQ(base.rfind("base=0x", 0), 0u) << out;
    EXPECT_NE(base, "base=0x180000000");
  }
  EXPECT_NE(bases[0], bases[1]);
}

TEST_F(Loader, AloneMicrosoftsLoaderFromMemoryRunsTheRuntimeExactlyAsFromDisk) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  Case c("microsoft_runtime");
  c.installStandInBrowser("browser");
  c.installMicrosoftLoader("app");  // beside the plain build
  c.installBuild("microsoft", "mem");
  const rig::Run run = {.commandLine = "Zolva.exe -no-shortcut",
                        .env = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.win("browser")}},
                        .pageScript = "message {\"id\":3}\nclose\n"};
  const auto fromDisk = c.run(run, "app\\Zolva.exe");
  const auto fromMemory = c.run(run, "mem\\Zolva.exe");
  for (const auto* o : {&fromDisk, &fromMemory}) {
    EXPECT_EQ(o->exitCode, 0);
    EXPECT_EQ(o->stderrText, "");
  }
  const auto steps = [](const rig::Outcome& o) {
    std::vector<std::string> out;
    for (const auto& line : o.stub) {
      if (line.rfind("Timing ", 0) != 0) out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(steps(fromMemory), steps(fromDisk));
  const std::string order[] = {
      "Runtime.CreateWebViewEnvironmentWithOptionsInternal fromVariable=1 "
      "userDataFolder=C:\\u005ct\\u005cmicrosoft_runtime"
      "\\u005clocal\\u005cZolva\\u005cWebView2 options=(null)",
      "Environment.CreateCoreWebView2Controller class=webview title=Zolva 掌柜 ",
      "WebView.add_WebMessageReceived",
      "WebView.AddScriptToExecuteOnDocumentCreated window.external=",
      "Settings.put_AreDevToolsEnabled 0",
      "WebView.Navigate https://shop.zolva.example",
      "WebView.PostWebMessageAsString {\"id\":3}",
      rig::answerLine("3"),
      "Page.close",
  };
  int last = -1;
  for (const std::string& step : order) {
    const int at = fromMemory.stubIndex(step);
    EXPECT_GT(at, last) << step;
    last = at;
  }
}

// Where Microsoft's loader looks for a Fixed Version runtime: the variable
// before the policies, and of the policies the machine's before the user's.
// The policies name the program by its file name, so that this copy of
// Zolva.exe, and no other test's, reads them.
TEST_F(Loader, MicrosoftsLoaderTakesTheVariableThenTheMachinesPolicyThenTheUsers) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  Case c("microsoft_policy_order");
  c.installStandInBrowser("runtime");
  std::filesystem::create_directories(c.host("empty"));
  std::filesystem::copy_file(rig::windowsBuild("microsoft/Zolva.exe"), c.host("app/ZolvaPolicyOrder.exe"));
  const std::string key = "Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  const auto policy = [&](const char* hive, const std::string& folder) {
    (void)rig::runProgram({"reg", "delete", std::string(hive) + "\\" + key, "/v", "ZolvaPolicyOrder.exe", "/f"});
    if (!folder.empty()) {
      EXPECT_EQ(rig::runProgram({"reg", "add", std::string(hive) + "\\" + key, "/v", "ZolvaPolicyOrder.exe", "/d",
                                 c.win(folder), "/f"}),
                0);
    }
  };
  const struct {
    const char* name;
    const char* variable;  // folders: "runtime" holds the runtime, "empty" nothing
    const char* machine;
    const char* user;
    bool loads;
  } cases[] = {
      {"the machine's policy before the user's", "", "runtime", "empty", true},
      {"the machine's policy before the user's, to an empty folder", "", "empty", "runtime", false},
      {"the user's policy alone", "", "", "runtime", true},
      {"the variable before both", "runtime", "empty", "empty", true},
      {"the variable before the machine's policy, to an empty folder", "empty", "runtime", "", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    policy("HKLM", t.machine);
    policy("HKCU", t.user);
    rig::Run run = {.commandLine = "ZolvaPolicyOrder.exe -no-shortcut", .dialog = "cancel", .pageScript = "close\n"};
    if (*t.variable) {
      run.env = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.win(t.variable)}};
    } else {
      run.unset = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
    }
    const auto o = c.run(run, "app\\ZolvaPolicyOrder.exe");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.stubCount("WebView.Navigate"), t.loads ? 1 : 0);
    EXPECT_EQ(rig::diagnostics(o.stderrText),
              t.loads ? std::vector<std::string>{} : std::vector<std::string>{"Result: 80070002"});
  }
  policy("HKLM", "");
  policy("HKCU", "");
}

// With a Fixed Version folder, Microsoft's loader hands the runtime's later
// failures to the completion handler as 80070002: a runtime found and then
// failed, which Zolva tries again like any other.
TEST_F(Loader, MicrosoftsLoaderReportsAFixedVersionsFailureAsFileNotFoundAndZolvaTriesAgain) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  Case c("microsoft_fixed_failure");
  c.installStandInBrowser("runtime");
  c.installBuild("microsoft");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .env = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.win("runtime")}},
                        .pageScript = "close\n",
                        .fail = "environment#1=80004005"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Creating environment failed with 80070002"});
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
}

// The field's case: a Fixed Version runtime whose crashed browser takes 8 s
// to end. Microsoft's loader reports the refusals of the busy folder as
// 80070002, and the rebuild waits for the old browser all the same.
TEST_F(Loader, MicrosoftsLoaderWithAFixedVersionWaitsForASlowBrowserToo) {
  if (!haveMicrosoftLoader()) GTEST_SKIP() << kNoMicrosoftLoader;
  Case c("microsoft_fixed_slow_browser");
  c.installStandInBrowser("runtime");
  c.installBuild("microsoft");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .env = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.win("runtime")}},
                        .pageScript = "processfailed 0\nclose\n",
                        .runtime = "exit-event=8000"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating environment failed with 80070002"}));
  EXPECT_EQ(o.orderFault({"Page.processfailed 0", "Runtime.CreateWebViewEnvironmentWithOptionsInternal",
                          "Runtime.BrowserProcessExited Environment#1",
                          "Runtime.CreateWebViewEnvironmentWithOptionsInternal", "WebView.Navigate"}),
            "");
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the rebuilt web view loads the page";
}

}  // namespace
