// Prints the version manifest that the update service answers on /api/update/latest, for one
// installer file. It refuses what the program would refuse (an address off the official site,
// a version without usable characters, a file that is not an executable), and reads its own
// output back the way the program does before printing it.
//
//   make_manifest --version 1.9.0 --url <official site>/download/Mewlin-1.9.0-setup
//                 [--notes TEXT | --notes-file FILE] [--published YYYY-MM-DD] [--force]
//                 <installer file>

#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "update/install.hpp"
#include "update/installer_platform.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"

namespace {

using mewlin::update::official_site_base;

int usage(const std::string& problem = {}) {
    if (!problem.empty()) std::cerr << "make-manifest: " << problem << "\n";
    std::cerr << "usage: make-manifest --version V --url URL [--notes TEXT | --notes-file FILE]\n"
                 "                     [--published YYYY-MM-DD] [--force] INSTALLER\n"
                 "URL must be under " << official_site_base() << "/\n";
    return 2;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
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
    std::string version, url, notes, published = today(), installer_path;
    bool force = false;
    std::vector<std::string> args(argv + 1, argv + argc);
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

    std::string installer;
    if (!read_file(installer_path, installer)) return usage("cannot read " + installer_path);
    if (!mewlin::update::looks_like_installer(installer))
        return usage(installer_path + " is not an executable of at least 1024 bytes");
    if (mewlin::update::sanitize_version(version) != version)
        return usage("a version may hold only letters, digits, '.', '-' and '_' (at most 32)");
    const std::string digest = mewlin::update::sha256_hex(installer);
    auto request = mewlin::update::validate_install(url, digest, version, official_site_base());
    if (!request) return usage(request.error());

    nlohmann::ordered_json manifest;
    manifest["ok"] = true;
    manifest["latest"] = version;
    manifest["force"] = force;
    manifest["notes"] = notes;
    manifest["download_url"] = request->url;
    manifest["published"] = published;
    manifest["sha256"] = digest;
    std::string text;
    try {
        text = manifest.dump(2);
    } catch (const nlohmann::json::exception&) {
        return usage("the notes are not UTF-8 text");
    }

    // The program must read back exactly what was written.
    const auto info = mewlin::update::read_update_answer(mewlin::net::HttpText{200, text});
    if (!info.ok || info.latest != version || info.sha256 != digest ||
        info.download_url != request->url) {
        std::cerr << "make-manifest: the program would not accept this manifest: " << info.reason
                  << "\n";
        return 1;
    }
    std::cout << text << "\n";
    return 0;
}
