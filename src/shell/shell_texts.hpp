// Every text the window shell answers, in one place.
#pragma once

#include <string>
#include <string_view>

namespace mewlin::shell::texts {

inline std::string no_window(std::string_view label) {
    return "窗口不存在：" + std::string(label);
}
inline std::string cannot_create_window(std::string_view label) {
    return "无法创建窗口：" + std::string(label);
}
inline constexpr std::string_view kBadMessage = "消息格式无效";
inline constexpr std::string_view kBadResult = "命令结果无效";
inline constexpr std::string_view kExiting = "程序正在退出";
inline constexpr std::string_view kNotShown = "窗口尚未显示";
inline constexpr std::string_view kNotTransparent = "窗口无法设为透明";
inline constexpr std::string_view kNoNativeHandle = "无法取得窗口的原生句柄";
inline constexpr std::string_view kDownloadFailed = "文件保存失败";
inline constexpr std::string_view kChooseFile = "选择文件";
inline constexpr std::string_view kSupportedFiles = "支持的文件";
// The web process kept ending and the pages are no longer loaded again.
inline constexpr std::string_view kPagesLostTitle = "喵趣 · 页面已停止";
inline constexpr std::string_view kPagesLost = "猫咪的页面接连意外退出，已停止重新载入。";
inline constexpr std::string_view kPagesLostDetail =
    "一分钟内显示页面的进程已退出 3 次，可能是显卡驱动出错或内存不足。可以点“重新载入”再试一次，"
    "或退出后重新启动喵趣。";
inline constexpr std::string_view kReloadPages = "重新载入";
inline constexpr std::string_view kQuit = "退出";

}  // namespace mewlin::shell::texts
