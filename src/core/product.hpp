#pragma once
// Fixed texts of the product: names, start addresses, the missing-runtime
// notice, the question for a page in trouble and the script every page gets.
#include <string_view>

#ifndef ZOLVA_SHOP_HOST
#define ZOLVA_SHOP_HOST "shop.zolva.example"
#endif
#ifndef ZOLVA_ADMIN_HOST
#define ZOLVA_ADMIN_HOST "admin.zolva.example"
#endif

namespace zolva {

inline constexpr std::string_view kShopTitle = "Zolva 掌柜";
inline constexpr std::string_view kAdminTitle = "Zolva 管理后台";

inline constexpr std::string_view kShopHost = ZOLVA_SHOP_HOST;
inline constexpr std::string_view kAdminHost = ZOLVA_ADMIN_HOST;
inline constexpr std::string_view kShopAddress = "https://" ZOLVA_SHOP_HOST;
inline constexpr std::string_view kAdminAddress = "https://" ZOLVA_ADMIN_HOST "/admin";

inline constexpr std::string_view kRuntimeDownloadAddress = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

inline constexpr std::string_view kMissingRuntimeNotice =
    "打开 Zolva 需要微软的 WebView2 运行库（Windows 10 / 11 一般自带）。\n"
    "点“确定”打开微软下载页，安装后再打开 Zolva。\n"
    "\n"
    "Zolva needs the Microsoft WebView2 Runtime. Press OK to open the download page, install it, "
    "then open Zolva again.";

// MB_OKCANCEL | MB_ICONINFORMATION
inline constexpr unsigned kMissingRuntimeNoticeFlags = 0x41;

// Asked, owned by the window and captioned with its title, when the page has
// stopped responding or keeps crashing.
inline constexpr std::string_view kPageProblemQuestion =
    "页面出了问题，没有响应。点“是”重新加载，点“否”继续等待。\n"
    "\n"
    "The page has stopped responding. Press Yes to reload it, or No to keep waiting.";

// Asked in the same way when a frame of the page crashed (a payment or report
// frame shows the runtime's error page): the page around it may hold an open
// sale, so it is never reloaded unasked.
inline constexpr std::string_view kFrameProblemQuestion =
    "页面的一部分停止了工作。点“是”重新加载整个页面，点“否”保持现状。\n"
    "\n"
    "A part of the page has stopped working. Press Yes to reload the whole page, or No to leave it as it is.";

// MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2: No, keep waiting, is the default.
inline constexpr unsigned kPageProblemQuestionFlags = 0x134;

inline constexpr std::string_view kBridgeScript = "window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

}  // namespace zolva
