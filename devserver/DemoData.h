#pragma once
#include <filesystem>

namespace ward::devserver {

// The administrator password of the demo data.
inline constexpr const char* kDemoAdminPassword = "admin";

// Creates a data folder (as DataStore::Init) filled for a demonstration: administrator password
// "admin", a host key, event scripts, and the users alice, bob and carol with home folders, virtual
// folders, permissions, public keys (alice's private key in C:\Users\alice\alice-laptop.ppk) and
// scripts. Throws DataError when the folder already holds data, std::exception on other failures.
void CreateDemoData(const std::filesystem::path& dir);

}  // namespace ward::devserver
