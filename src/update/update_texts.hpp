// Every text the update check and the installer hand-off show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mewlin::update::texts {

inline constexpr std::string_view kCurrentVersion = "1.8.1";

inline std::string check_unreachable(std::string_view error) {
    return "连接更新服务失败：" + std::string(error);
}
inline std::string check_status(std::uint16_t status) {
    return "更新服务返回 HTTP " + std::to_string(status);
}
inline std::string check_bad_json(std::string_view detail) {
    return "更新服务响应不是合法 JSON：" + std::string(detail);
}
inline constexpr std::string_view kManifestUnusable = "版本清单不可用";
inline constexpr std::string_view kNoLatest = "更新服务未返回最新版本号";
inline constexpr std::string_view kNewer = "发现新版本";
inline constexpr std::string_view kUpToDate = "已是最新版本";

inline constexpr std::string_view kNotOfficial = "更新地址不是官方站点，已拒绝下载";
inline constexpr std::string_view kBadVersion = "版本号不合法";
inline constexpr std::string_view kBadDigest = "版本清单里的 SHA256 格式不合法，已取消安装";
inline constexpr std::string_view kNoDigest = "版本清单缺少 SHA256，已取消安装";
inline constexpr std::string_view kInstallBusy = "已有更新正在下载安装，请稍候";

inline constexpr std::string_view kDownloading = "正在从官网下载新版本安装包…";
inline constexpr std::string_view kVerifying = "下载完成，正在校验安装包 SHA256…";
inline constexpr std::string_view kLaunching = "安装包已就绪，正在启动安装程序…";
inline constexpr std::string_view kDone = "安装程序已启动，Mewlin 即将退出以完成更新";

inline std::string download_failed(std::string_view error) {
    return "下载失败：" + std::string(error);
}
inline std::string download_status(std::uint16_t status) {
    return "下载失败：HTTP " + std::to_string(status);
}
inline constexpr std::string_view kEmptyDownload = "下载内容为空";
inline constexpr std::string_view kDigestMismatch =
    "安装包 SHA256 与版本清单不一致，已取消安装（文件可能被篡改）";
inline constexpr std::string_view kNotAnInstaller = "下载内容不是有效的 Windows 安装程序，已取消安装";
inline std::string save_failed(std::string_view error) {
    return "安装包保存失败：" + std::string(error);
}
inline std::string launch_failed(std::string_view error) {
    return "启动安装程序失败：" + std::string(error);
}

}  // namespace mewlin::update::texts
