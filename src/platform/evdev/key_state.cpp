#include "platform/evdev/key_state.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace mewlin::platform::evdev {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

KeyState::KeyState(ReadHeld read_held) : read_held_(std::move(read_held)) {}

void KeyState::add(std::string name, UniqueFd fd, bool keyboard) {
    if (has(name) || !fd) return;
    Device device{std::move(name), std::move(fd), keyboard, {}, false, {}};
    if (read_held_) {
        if (auto held = read_held_(device.fd.get())) device.held = *held;
    }
    devices_.push_back(std::move(device));
}

void KeyState::remove(const std::string& name) {
    const auto it = std::ranges::find_if(devices_, [&](const Device& d) { return d.name == name; });
    if (it == devices_.end()) return;
    Device gone = std::move(*it);
    devices_.erase(it);
    release_all(gone);
}

void KeyState::release_all(const Device& gone) {
    for (std::size_t code = 0; code < KEY_CNT; ++code)
        if (gone.held.test(code) && !held(static_cast<int>(code)))
            changes_.push_back({static_cast<int>(code), false});
}

void KeyState::set_held(Device& device, std::size_t code, bool down) {
    if (device.held.test(code) == down) return;
    const bool before = held(static_cast<int>(code));
    device.held.set(code, down);
    if (held(static_cast<int>(code)) != before) changes_.push_back({static_cast<int>(code), down});
}

bool KeyState::has(const std::string& name) const {
    return std::ranges::any_of(devices_, [&](const Device& d) { return d.name == name; });
}

bool KeyState::drain() {
    pressed_.reset();
    bool came = false;
    for (auto it = devices_.begin(); it != devices_.end();) {
        const Read read = read_device(*it);
        came = came || read != Read::nothing;
        if (read == Read::gone) {
            Device gone = std::move(*it);
            it = devices_.erase(it);
            release_all(gone);
        } else {
            ++it;
        }
    }
    return came;
}

KeyState::Read KeyState::read_device(Device& device) {
    std::array<unsigned char, 64 * sizeof(input_event)> buffer;
    Read result = Read::nothing;
    for (;;) {
        std::size_t have = device.partial.size();
        std::memcpy(buffer.data(), device.partial.data(), have);
        const ssize_t n = ::read(device.fd.get(), buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
        if (n <= 0) return Read::gone;  // end of file, ENODEV or a read error
        result = Read::events;
        have += static_cast<std::size_t>(n);
        const std::size_t whole = have / sizeof(input_event);
        for (std::size_t i = 0; i < whole; ++i) {
            input_event event;
            std::memcpy(&event, buffer.data() + i * sizeof(input_event), sizeof event);
            apply(device, event);
        }
        const auto used = static_cast<std::ptrdiff_t>(whole * sizeof(input_event));
        device.partial.assign(buffer.begin() + used,
                              buffer.begin() + static_cast<std::ptrdiff_t>(have));
    }
}

void KeyState::apply(Device& device, const input_event& event) {
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        device.dropping = true;
        return;
    }
    if (device.dropping) {
        if (event.type != EV_SYN || event.code != SYN_REPORT) return;
        device.dropping = false;
        // What was lost is unknown: the device says what it holds now. A device that cannot
        // say releases everything rather than leave a key stuck down.
        std::optional<KeyBits> now = read_held_ ? read_held_(device.fd.get()) : std::nullopt;
        const KeyBits held_now = now.value_or(KeyBits{});
        for (std::size_t code = 0; code < KEY_CNT; ++code)
            set_held(device, code, held_now.test(code));
        return;
    }
    if (event.type != EV_KEY || event.code >= KEY_CNT) return;
    switch (event.value) {
        case 1:
            set_held(device, event.code, true);
            pressed_.set(event.code);
            break;
        case 0:
            set_held(device, event.code, false);
            break;
        default:
            break;  // 2: the key repeats, still down
    }
}

bool KeyState::down(int code) const {
    if (code < 0 || code >= KEY_CNT) return false;
    const auto bit = static_cast<std::size_t>(code);
    if (pressed_.test(bit)) return true;
    return std::ranges::any_of(devices_, [bit](const Device& d) { return d.held.test(bit); });
}

std::vector<KeyState::Change> KeyState::take_changes() {
    return std::exchange(changes_, {});
}

bool KeyState::held(int code) const {
    if (code < 0 || code >= KEY_CNT) return false;
    const auto bit = static_cast<std::size_t>(code);
    return std::ranges::any_of(devices_, [bit](const Device& d) { return d.held.test(bit); });
}

std::vector<int> KeyState::fds() const {
    std::vector<int> fds;
    for (const Device& d : devices_) fds.push_back(d.fd.get());
    return fds;
}

std::size_t KeyState::keyboards() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(devices_, [](const Device& d) { return d.keyboard; }));
}

std::optional<KeyBits> read_held_keys(int fd) {
    constexpr std::size_t kWordBits = sizeof(unsigned long) * CHAR_BIT;
    std::array<unsigned long, (KEY_CNT + kWordBits - 1) / kWordBits> words{};
    if (::ioctl(fd, EVIOCGKEY(sizeof words), words.data()) < 0) return std::nullopt;
    KeyBits held;
    for (std::size_t bit = 0; bit < KEY_CNT; ++bit)
        if ((words[bit / kWordBits] >> (bit % kWordBits)) & 1UL) held.set(bit);
    return held;
}

}  // namespace mewlin::platform::evdev
