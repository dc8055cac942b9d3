// Finding and mapping the WebView2 loader: static thread-local data and
// own-module answers of an image mapped from memory, the safe DLL search, and
// Microsoft's own loader built into the executable.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(Loader, MappedImageHasThreadLocalDataAndKnowsItself) {
  if (!rig::exists(rig::windowsBuild("standins/tls_probe.exe"))) GTEST_SKIP() << "built without clang";
  Case c("loader_tls");
  rig::runProgram({"C:\\t\\bin\\tls_probe.exe", "C:\\t\\bin\\tls_image.dll", c.win("tls.txt")});
  // 42 is the initial value; every thread starts from it and counts on its own.
  EXPECT_EQ(rig::readFile(c.host("tls.txt")),
            "own-before=intact\n"
            "loading-thread=43,44 own-intact\n"
            "thread-1=43,44 own-intact\n"
            "thread-2=43,44 own-intact\n"
            "loading-thread-again=45,46 own-intact\n"
            // RtlPcToFileHeader, GetModuleHandleExW, GetModuleFileNameW, GetModuleHandleW,
            // GetProcAddress on itself, and a C++ throw caught inside the image.
            "self-check=63\n"
            "thread-events=1\n");
}

TEST(Loader, PlantedLoaderInTheCurrentFolderOrOnPathIsNeverLoaded) {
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

class MicrosoftLoader : public testing::Test {
 protected:
  void SetUp() override {
    if (rig::microsoftLoader().empty() || !rig::exists(rig::windowsBuild("microsoft/Zolva.exe"))) {
      GTEST_SKIP() << "Microsoft's WebView2Loader.dll is not in the test material (../shared/webview2)";
    }
  }
};

TEST_F(MicrosoftLoader, FromMemoryWithoutARuntimeShowsTheNotice) {
  Case c("microsoft_no_runtime");
  c.installBuild("microsoft");
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .unset = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER"},
                        .dialog = "cancel"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Result: 80070002"});
  EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜"), std::string::npos) << o.dialog;
}

TEST_F(MicrosoftLoader, WorksWhenItMustBeRelocated) {
  if (!rig::exists(rig::windowsBuild("standins/tls_probe.exe"))) GTEST_SKIP() << "built without clang";
  Case c("microsoft_relocated");
  c.installMicrosoftLoader("image");
  rig::runProgram({"C:\\t\\bin\\tls_probe.exe", "relocated", c.win("image\\WebView2Loader.dll"), c.win("out.txt")});
  // Its preferred base was taken, yet its code and data answer correctly: the
  // versions compare as numbers, and without a runtime none is found.
  EXPECT_EQ(rig::readFile(c.host("out.txt")), "moved=1\ncompare=00000000 1\nversion=80070002 none\n");
}

TEST_F(MicrosoftLoader, FromMemoryRunsTheRuntimeExactlyAsFromDisk) {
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

}  // namespace
