// Test builds only (KORVO_AUTOMATION): a way into the main window's page that leaves the
// webview an ordinary one, for the host started as a user starts it, without WebKitWebDriver.
#pragma once

#include <webkit/webkit.h>

namespace korvo::gtk {

// When KORVO_TEST_PAGE_SCRIPT names a file, runs its text once as the body of an async function
// in `view`'s page after the first load finishes, and writes the JSON of what it returns (or
// {"error": message}) to the file KORVO_TEST_PAGE_RESULT names. Nothing otherwise.
void run_test_page_script(WebKitWebView* view);

}  // namespace korvo::gtk
