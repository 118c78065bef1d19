// Every text the HTTP client answers with; the update service shows them inside its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mewlin::net::texts {

inline constexpr std::string_view kBadScheme = "地址必须以 http:// 或 https:// 开头";
inline constexpr std::string_view kBadPort = "端口不合法";
inline constexpr std::string_view kNoHost = "地址缺少主机名";
inline constexpr std::string_view kBadAddress = "地址格式不合法";
inline constexpr std::string_view kUserInfo = "地址不能包含用户名或密码";
inline constexpr std::string_view kNoSession = "无法初始化 WinHTTP 会话";
inline std::string cannot_connect(std::string_view host, std::uint16_t port) {
    return "无法连接服务器 " + std::string(host) + ":" + std::to_string(port);
}
inline constexpr std::string_view kNoRequest = "无法创建 HTTP 请求";
inline constexpr std::string_view kSendFailed = "发送请求失败（网络不可达或 TLS 校验未通过）";
inline constexpr std::string_view kNoResponse = "接收服务器响应失败";
inline std::string body_too_large(std::uint64_t limit) {
    return "响应体超过上限 " + std::to_string(limit) + " 字节";
}

inline std::string redirect_elsewhere(std::string_view host, std::uint16_t port) {
    return "服务器把请求重定向到其他站点 " + std::string(host) + ":" + std::to_string(port) +
           "，已拒绝";
}
inline constexpr std::string_view kCancelled = "已取消";

}  // namespace mewlin::net::texts
