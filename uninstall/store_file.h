// Removing key trees from the program's settings store, a folder of text files in the
// registry-export syntax ("[ROOT\key path]" header lines, value lines below each header).
// The uninstaller edits the files as text: it drops whole key sections and keeps every
// other line as it is, under the store's own lock ("store.lock", flock) and with an
// atomic replace, as the program does.
#pragma once

#include <filesystem>
#include <string>

namespace velmo::uninstall {

// $XDG_CONFIG_HOME/velmo, else ~/.config/velmo.
std::filesystem::path StoreFolder();

// The file of a root ("HKEY_CURRENT_USER" -> user.reg, ...); empty for an unknown root.
std::filesystem::path StoreFileOf(const std::filesystem::path& folder, const std::string& root);

// Deletes the key and all keys below it, and then the keys above it that are left empty;
// the file goes when no key is left in it. False when the file exists but cannot be
// rewritten.
bool DeleteKeyTree(const std::filesystem::path& folder, const std::string& root,
                   const std::string& key);

// A string value of a key ("" when missing); escapes are undone.
std::string ReadStoreString(const std::filesystem::path& folder, const std::string& root,
                            const std::string& key, const std::string& name);

// Removes the store's lock file and the folder when no store file is left in it.
void RemoveStoreFolderIfEmpty(const std::filesystem::path& folder);

}  // namespace velmo::uninstall
