/*
 * Builds and shows the text of the standard error box.
 */
#include "platform/ui/Dialogs.h"

namespace norva {

std::string Dialogs::standardErrorText(const std::string& message) {
    std::string text = message;
    // E.g. "Disk full" becomes "Disk full."; "Done." and an empty text stay as they are.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

void Dialogs::standardError(const std::string& message) { error(applicationTitle(), standardErrorText(message)); }

}  // namespace norva
