/*
 * Checks how page addresses are recognised, mapped to embedded content, given a content type and,
 * on navigation, loaded, opened outside or refused. The functions are called separately with plain
 * text and share no state. A refused lookup is an error that quotes the address.
 */
#include "shell/gtk/page/page_address.h"

#include <gtest/gtest.h>

namespace pellora::shell::gtk {
namespace {

TEST(PageAddress, NamesPagesOnOurScheme)
{
    EXPECT_EQ(page_uri("index.html"), "pellora://app/index.html");
    EXPECT_TRUE(is_page_uri("pellora://app/index.html"));
    EXPECT_TRUE(is_page_uri("pellora://app/"));
    for (const char* uri : {"pellora://app", "pellora://apps/index.html", "pellora://evil/", "https://app/",
                            "about:blank", "file:///index.html", ""})
        EXPECT_FALSE(is_page_uri(uri)) << uri;
}

TEST(PageAddress, MapsAddressesOntoTheEmbeddedContent)
{
    struct Case {
        const char* uri;
        const char* path;
    };
    // A bare "/" stands for the index page, and a query or fragment is cut off before the lookup,
    // so "index-Dh3x.css?v=2" finds the same file as without "?v=2".
    for (const auto& [uri, path] : {
             Case{"pellora://app/index.html", "/index.html"},
             Case{"pellora://app/", "/index.html"},
             Case{"pellora://app/assets/index-Dh3x.js", "/assets/index-Dh3x.js"},
             Case{"pellora://app/assets/index-Dh3x.css?v=2", "/assets/index-Dh3x.css"},
             Case{"pellora://app/index.html#top", "/index.html"},
         }) {
        EXPECT_EQ(page_resource_path(uri), std::string(path)) << uri;
    }
}

TEST(PageAddress, RefusesAddressesOutsideTheContent)
{
    // Dot segments are refused rather than resolved, even where the result would stay inside the
    // content, as with "assets/./a.js". The percent-encoded form is refused too.
    for (const char* uri : {"pellora://other/index.html", "https://app/index.html", "pellora://app/../etc/passwd",
                            "pellora://app/assets/./a.js", "pellora://app/assets/..", "pellora://app/%2e%2e/x"}) {
        auto path = page_resource_path(uri);
        // Stops the test here, because error() below may only be read from a failed result.
        ASSERT_FALSE(path) << uri;
        std::string refusal = "no page at \"";
        refusal.append(uri).append("\"");
        EXPECT_EQ(path.error(), refusal);
    }
}

TEST(PageAddress, ServesModuleScriptsWithAScriptType)
{
    // Browsers refuse to run a module script served without a JavaScript type. A name without an
    // extension falls back to the general binary type.
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/assets/index-Dh3x.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/assets/index-Dh3x.css"), "text/css");
    EXPECT_EQ(content_type_for("/vite.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/assets/blob"), "application/octet-stream");
}

TEST(Navigation, KeepsThePageOnOurSchemeAndSendsClickedLinksOutside)
{
    struct Case {
        const char* uri;
        bool new_window;
        bool link_clicked;
        NavigationVerdict verdict;
    };
    // For a foreign address the click decides: the https address opens outside when clicked and is
    // refused otherwise, in a new window or not. A click doesn't help a file address, and our own
    // page is refused a second window.
    for (const auto& [uri, new_window, link_clicked, verdict] : {
             Case{"pellora://app/index.html", false, false, NavigationVerdict::load},
             Case{"pellora://app/index.html", true, true, NavigationVerdict::refuse},
             Case{"https://example.org/", false, true, NavigationVerdict::open_outside},
             Case{"https://example.org/", true, true, NavigationVerdict::open_outside},
             Case{"mailto:a@example.org", false, true, NavigationVerdict::open_outside},
             Case{"https://example.org/", false, false, NavigationVerdict::refuse},
             Case{"https://example.org/", true, false, NavigationVerdict::refuse},
             Case{"file:///etc/passwd", false, true, NavigationVerdict::refuse},
             Case{"about:blank", false, false, NavigationVerdict::refuse},
         }) {
        EXPECT_EQ(decide_navigation(uri, new_window, link_clicked), verdict)
            << uri << " new window " << new_window << " clicked " << link_clicked;
    }
}

}
}
