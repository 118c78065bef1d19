// Prints the version manifest that the update service answers on /api/update/latest, for one
// installer file, signed with the publisher's private key. It refuses what the program would
// refuse (an address off the official site, a version it cannot order, a file that is not an
// executable, a key that is not the build's), and reads its own output back the way
// the program does, signature included, before printing it.
//
//   make_manifest --version 1.9.0 --url <official site>/download/Mewlin-1.9.0-setup
//                 --key mewlin-update.key
//                 [--notes TEXT | --notes-file FILE] [--published YYYY-MM-DD] [--force]
//                 <installer file>
//   make_manifest --make-key DIR_OR_PREFIX
//       writes a new key pair, PREFIX.key (private, mode 0600) and PREFIX.pub, and prints the
//       build option that carries the public key

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/ed25519.hpp"
#include "update/install.hpp"
#include "update/installer_platform.hpp"
#include "update/signature.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"
#include "update/version.hpp"

namespace {

using mewlin::update::official_site_base;

int usage(const std::string& problem = {}) {
    if (!problem.empty()) std::cerr << "make-manifest: " << problem << "\n";
    std::cerr << "usage: make-manifest --version V --url URL --key PRIVATE_KEY\n"
                 "                     [--notes TEXT | --notes-file FILE]\n"
                 "                     [--published YYYY-MM-DD] [--force] INSTALLER\n"
                 "       make-manifest --make-key DIR_OR_PREFIX\n"
                 "URL must be under " << official_site_base() << "/\n";
    return 2;
}

int refuse(const std::string& problem) {
    std::cerr << "make-manifest: " << problem << "\n";
    return 1;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A new file only, never one that is there already (an existing key is someone's only copy).
bool write_new_file(const std::string& path, std::string_view bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;  // whatever the umask
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

int make_key(std::string prefix) {
    std::error_code ec;
    if (std::filesystem::is_directory(prefix, ec)) prefix = (std::filesystem::path(prefix) / "mewlin-update").string();
    const std::string private_file = prefix + ".key";
    const std::string public_file = prefix + ".pub";
    for (const auto& file : {private_file, public_file})
        if (std::filesystem::exists(file, ec)) return refuse(file + " exists; not overwritten");
    auto pair = mewlin::net::ed25519_generate();
    if (!pair) return refuse(pair.error());
    const std::string public_key = mewlin::update::encode_base64(pair->public_key);
    if (!write_new_file(private_file, pair->private_pem, 0600))
        return refuse("cannot write " + private_file + ": " + std::strerror(errno));
    if (!write_new_file(public_file, public_key + "\n", 0644))
        return refuse("cannot write " + public_file + ": " + std::strerror(errno));
    std::cerr << "make-manifest: private key in " << private_file
              << " (mode 0600): keep it off the update server, and keep a copy offline\n";
    std::cout << "-DMEWLIN_UPDATE_PUBLIC_KEY=" << public_key << "\n";
    return 0;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string version, url, notes, published = today(), installer_path, key_path;
    bool force = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--make-key") {
        if (args.size() != 2) return usage("--make-key needs one DIR_OR_PREFIX");
        return make_key(args[1]);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--version") {
            if (!value(version)) return usage("--version needs a value");
        } else if (a == "--url") {
            if (!value(url)) return usage("--url needs a value");
        } else if (a == "--key") {
            if (!value(key_path)) return usage("--key needs a value");
        } else if (a == "--notes") {
            if (!value(notes)) return usage("--notes needs a value");
        } else if (a == "--notes-file") {
            std::string file;
            if (!value(file) || !read_file(file, notes)) return usage("cannot read the notes file");
        } else if (a == "--published") {
            if (!value(published)) return usage("--published needs a value");
        } else if (a == "--force") {
            force = true;
        } else if (a == "-h" || a == "--help") {
            return usage();
        } else if (a.starts_with("--") || !installer_path.empty()) {
            return usage("unexpected argument " + a);
        } else {
            installer_path = a;
        }
    }
    if (version.empty() || url.empty() || installer_path.empty()) return usage();

    // The build's key decides: a signing build's programs refuse an unsigned manifest.
    const std::string build_key(mewlin::update::update_public_key());
    std::string private_pem;
    std::string public_key;  // raw
    if (key_path.empty()) {
        if (!build_key.empty())
            return usage("this build checks signatures (MEWLIN_UPDATE_PUBLIC_KEY): give --key");
    } else {
        if (!read_file(key_path, private_pem)) return usage("cannot read " + key_path);
        auto derived = mewlin::net::ed25519_public_key(private_pem);
        if (!derived) return refuse(key_path + ": " + derived.error());
        public_key = *derived;
        const std::string derived_text = mewlin::update::encode_base64(public_key);
        if (build_key.empty()) {
            std::cerr << "make-manifest: this build has no MEWLIN_UPDATE_PUBLIC_KEY, so its "
                         "programs do not check the signature; a build that should is configured "
                         "with -DMEWLIN_UPDATE_PUBLIC_KEY=" << derived_text << "\n";
        } else if (derived_text != build_key) {
            return refuse(key_path + " is not the key of this build (its public key is " +
                          derived_text + ", the build's " + build_key + ")");
        }
        struct stat st {};
        if (::stat(key_path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            std::cerr << "make-manifest: warning: " << key_path
                      << " can be read by others; chmod 600 it\n";
    }

    std::string installer;
    if (!read_file(installer_path, installer)) return usage("cannot read " + installer_path);
    if (!mewlin::update::looks_like_installer(installer))
        return usage(installer_path + " is not an executable of at least 1024 bytes");
    if (mewlin::update::sanitize_version(version) != version)
        return usage("a version may hold only letters, digits, '.', '-' and '_' (at most 32)");
    // The program offers a version only when it can place it after its own.
    if (!mewlin::update::parse_version(version))
        return usage("version " + version +
                     " cannot be ordered: write it as semantic versioning does, 1.9.0 or "
                     "1.9.0-rc.1");
    const std::string digest = mewlin::update::sha256_hex(installer);
    std::string signature;
    if (!private_pem.empty()) {
        auto signed_bytes =
            mewlin::net::ed25519_sign(private_pem, mewlin::update::signed_message(version, digest));
        if (!signed_bytes) return refuse(signed_bytes.error());
        signature = mewlin::update::encode_base64(*signed_bytes);
    }
    auto request = mewlin::update::validate_install(url, digest, version, signature,
                                                    official_site_base(), !signature.empty());
    if (!request) return usage(request.error());

    nlohmann::ordered_json manifest;
    manifest["ok"] = true;
    manifest["latest"] = version;
    manifest["force"] = force;
    manifest["notes"] = notes;
    manifest["download_url"] = request->url;
    manifest["published"] = published;
    manifest["sha256"] = digest;
    if (!signature.empty()) manifest["signature"] = signature;
    std::string text;
    try {
        text = manifest.dump(2);
    } catch (const nlohmann::json::exception&) {
        return usage("the notes are not UTF-8 text");
    }

    // The program must read back exactly what was written, and find the signature good.
    const auto info = mewlin::update::read_update_answer(mewlin::net::HttpText{200, text});
    auto back = mewlin::update::validate_install(info.download_url, info.sha256, info.latest,
                                                 info.signature, official_site_base(),
                                                 !signature.empty());
    if (!info.ok || info.latest != version || info.sha256 != digest ||
        info.signature != signature || !back || back->url != request->url) {
        return refuse("the program would not accept this manifest: " +
                      (back ? info.reason : back.error()));
    }
    if (!signature.empty() &&
        !mewlin::net::ed25519_verify(public_key, mewlin::update::signed_message(back->version, digest),
                                     back->signature))
        return refuse("the signature does not verify");
    std::cout << text << "\n";
    return 0;
}
