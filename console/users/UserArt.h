#pragma once
// The pictures of the users grid and the account-status drop-down, drawn in code at several sizes so
// that high-DPI screens get sharp ones.
#include <QIcon>

namespace ward::console {

enum class TUserArt { Enabled, Disabled, Allowed, Denied };

// Callers that show a picture often keep the icon.
QIcon UserArtIcon(TUserArt art);

}  // namespace ward::console
