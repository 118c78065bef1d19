// The installer hand-off: the request is checked on the command's thread, then a worker
// downloads the installer from the official site, verifies its SHA-256, the publisher's
// signature (in a build that carries the publisher's key) and its format in memory, saves it in
// the per-user temporary directory, starts it and ends the program. Each step is reported as an
// InstallProgress.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "net/verify.hpp"
#include "platform/types.hpp"
#include "update/update_texts.hpp"

namespace mewlin::update {

inline constexpr std::uint64_t kInstallerBodyLimit = 268435456;
inline constexpr std::size_t kMaxVersionLength = 32;

// One step; written as JSON with its keys in this order.
struct InstallProgress {
    std::string stage;  // "downloading", "verifying", "launching", "done", "error" or "cancelled"
    std::string message;
    std::uint8_t percent = 0;
    bool operator==(const InstallProgress&) const = default;
};
std::string to_json(const InstallProgress& progress);

// Leading and trailing Unicode white space removed.
std::string trim_space(std::string_view text);

// ASCII letters and digits, ".", "-" and "_", in order, at most 32 of them.
std::string sanitize_version(std::string_view version);

// The base itself followed by "/": "https://a.example.evil.net/x" is not under
// "https://a.example".
bool is_under_site(std::string_view url, std::string_view site_base);

struct InstallRequest {
    std::string url;      // trimmed, under the official site
    std::string sha256;   // 64 lower-case hexadecimal digits
    std::string version;  // sanitized
    std::string signature;  // 64 raw bytes; empty when the build checks no signature
    bool operator==(const InstallRequest&) const = default;
};

// The command's checks, in order; the error is the refusal text. With `signed_updates` the
// signature (trimmed) must be 64 bytes in base64; without, it is not looked at.
Result<InstallRequest> validate_install(std::string_view url, std::string_view sha256,
                                        std::string_view version, std::string_view signature,
                                        std::string_view site_base, bool signed_updates);

// What the worker touches of the world.
struct InstallEnv {
    std::string site_base;
    // The installer is large: its request may take far longer than a text's.
    net::HttpOptions http{{}, net::kDownloadTotalTimeoutMs};
    std::function<Result<std::filesystem::path>()> directory;
    std::function<Status(const std::filesystem::path&)> launch;
    std::function<void(const InstallProgress&)> report;
    std::function<void()> request_exit;
    std::chrono::milliseconds exit_delay{700};
    // The publisher's Ed25519 key, 32 raw bytes; empty: this build checks no signature.
    std::string public_key;
    std::function<Result<bool>(std::string_view key, std::string_view message,
                               std::string_view signature)>
        verify = net::verify_signature;
    // Nothing older than this, nor this itself, is installed.
    std::string current_version{texts::kCurrentVersion};
};

// The product's: the official site, the build's publisher key, the per-user temporary
// directory, a detached process.
InstallEnv official_install_env(std::function<void(const InstallProgress&)> report,
                                std::function<void()> request_exit);

// "Mewlin-<version>-setup" and the platform's suffix.
std::string installer_file_name(std::string_view version);

// The worker's whole run, blocking; ends with "done" (then the exit request), one "error", or
// "cancelled" once `cancelled` answers true (nothing is saved or started then). A version not
// newer than the running one is refused before anything is downloaded.
void run_install(const InstallRequest& request, const InstallEnv& env,
                 const std::function<bool()>& cancelled = {});

// Validates, then runs run_install on a new thread and returns at once.
Status start_install_update(std::string_view url, std::string_view sha256,
                            std::string_view version, std::string_view signature, InstallEnv env);

// Stops the running install's download; the error when none runs.
Status cancel_install_update();

// Whether an install's worker is still running: from its start until after it asked the
// program to exit, or ended with an error or a cancel.
bool install_running();

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace mewlin::update
