// Every text the update check and the installer hand-off show.
#pragma once

#include <cstdint>
#include <cstdio>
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
// The reader's own (English) message goes to the log, not to the user.
inline constexpr std::string_view kNotAManifest = "更新服务返回的不是版本清单（可能是网页或错误页）";
inline constexpr std::string_view kManifestUnusable = "版本清单不可用";
inline constexpr std::string_view kNoLatest = "更新服务未返回最新版本号";
inline std::string unreadable_latest(std::string_view latest) {
    return "更新服务返回的版本号无法识别（" + std::string(latest) + "）";
}
inline constexpr std::string_view kNewer = "发现新版本";
inline constexpr std::string_view kUpToDate = "已是最新版本";

inline constexpr std::string_view kNotOfficial = "更新地址不是官方站点，已拒绝下载";
inline constexpr std::string_view kBadVersion = "版本号不合法";
inline constexpr std::string_view kBadDigest = "版本清单里的 SHA256 格式不合法，已取消安装";
inline constexpr std::string_view kNoDigest = "版本清单缺少 SHA256，已取消安装";
inline constexpr std::string_view kInstallBusy = "已有更新正在下载安装，请稍候";
inline constexpr std::string_view kNoSignature = "更新包缺少签名，已拒绝安装";
inline constexpr std::string_view kBadSignatureFormat = "版本清单里的签名格式不合法，已拒绝安装";
inline constexpr std::string_view kBadSignature = "更新包签名无效，已拒绝安装（可能被篡改）";
inline std::string signature_unchecked(std::string_view error) {
    return "无法校验更新包签名，已取消安装：" + std::string(error);
}
inline std::string not_newer(std::string_view version, std::string_view current) {
    return "不能安装比当前版本更旧或相同的版本（" + std::string(version) + "，当前为 " +
           std::string(current) + "）";
}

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
inline constexpr std::string_view kNotAnInstaller = "下载内容不是有效的 Linux 安装程序，已取消安装";
inline constexpr std::string_view kTextNotInstaller =
    "下载到的是网页或文本，不是安装包，已取消安装（请稍后重试）";
inline std::string download_incomplete(std::uint64_t received, std::int64_t expected) {
    return "下载不完整：只收到 " + std::to_string(received) + " / " + std::to_string(expected) +
           " 字节，已取消安装（请重试）";
}
inline std::string downloading(std::uint64_t received, std::int64_t total) {
    const auto mb = [](double bytes) {
        char out[32];
        std::snprintf(out, sizeof out, "%.1f MB", bytes / 1048576.0);
        return std::string(out);
    };
    if (total <= 0) return "正在下载：" + mb(static_cast<double>(received));
    const auto percent = static_cast<unsigned>(received * 100 / static_cast<std::uint64_t>(total));
    return "正在下载：" + mb(static_cast<double>(received)) + " / " +
           mb(static_cast<double>(total)) + "（" + std::to_string(percent) + "%）";
}
inline constexpr std::string_view kFromDistribution =
    "此版本不自带自动更新，请通过安装喵趣的途径（例如系统的软件包管理器）获取新版本";
inline constexpr std::string_view kCancelled = "已取消下载，没有留下任何文件";
inline constexpr std::string_view kNothingToCancel = "当前没有正在下载的更新";
inline std::string save_failed(std::string_view error) {
    return "安装包保存失败：" + std::string(error);
}
inline std::string launch_failed(std::string_view error) {
    return "启动安装程序失败：" + std::string(error);
}

}  // namespace mewlin::update::texts
