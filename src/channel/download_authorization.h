#pragma once
// Nothing is downloaded or installed unless a verified channel vouches for
// the exact file. Jobs call, in this order: `authorize_installer`, the
// download, `authorize_download` on the file, `authorize_installer` again.
// Every call reads the channel state afresh, holding its lock only to find
// and copy the record; hashing and probing run on the copy. Stateless, job
// threads; nothing is logged.
#include <filesystem>

#include "catalog/release.h"
#include "channel/channel_context.h"

namespace vakro::channel {

// The downloaded file at `file` has the vouched size and SHA-256.
[[nodiscard]] DownloadAuthorization authorize_download(const ChannelContext& context,
                                                       const catalog::Asset& asset,
                                                       const std::filesystem::path& file);
// The same, judged on the digest and size that the download computed over
// the bytes it wrote to `file`, which is not read again.
[[nodiscard]] DownloadAuthorization authorize_download(const ChannelContext& context,
                                                       const catalog::Asset& asset,
                                                       const std::filesystem::path& file,
                                                       const net::DownloadDigest& written);

// The asset is still the installer that the package preference and this
// machine allow; `install_path` names the volume whose free space counts.
[[nodiscard]] DownloadAuthorization authorize_installer(const ChannelContext& context,
                                                        const catalog::Asset& asset,
                                                        const std::filesystem::path& install_path);

}  // namespace vakro::channel
