#pragma once
// The refusal of folders that are links or another user's, as the store
// uses it for the download cache and the folders of its lock and consent
// files. It lives in the platform layer, where every atomic replacement
// applies it to the folders above the file (platform/real_directory.h).
#include "platform/real_directory.h"

namespace vakro::store {

using platform::check_real_directory;
using platform::ensure_real_directory;
using platform::FolderNaming;

}  // namespace vakro::store
