// Where a page may go: its own app origin only. A link to the web or to a mail address is the
// desktop's business; anything else goes nowhere. No GTK here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace mewlin::shell {

enum class NavigationChoice {
    stay,          // load it in the page's view: the app origin, its blobs, about:blank
    open_outside,  // refuse it here; the desktop opens it (http, https, mailto)
    refuse,        // refuse it
};

// The choice for a top-level navigation to `uri` in a view of the app served at
// <scheme>://app/; `new_window` for a link that asks for a window of its own.
NavigationChoice navigation_choice(std::string_view uri, std::string_view scheme, bool new_window);

// The payload of `mewlin-download`: what a page asked to save, the name the file got (empty
// when it failed), and the failure's text.
nlohmann::json download_report(std::string_view suggested, std::string_view file, bool ok,
                               std::string_view message);

}  // namespace mewlin::shell
