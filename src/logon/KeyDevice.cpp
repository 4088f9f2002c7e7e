#include "logon/KeyDevice.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "logon/ILogon.h"
#include "logon/TokenKeyDevice.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Overwrite.h"
#include "platform/PathInfo.h"

namespace fs = std::filesystem;

namespace logon {

namespace {

// The largest key file a device may hold: an encrypted RSA-4096 PEM is under 4 KB.
constexpr size_t kMaxKeyFile = 64 * 1024;
constexpr std::string_view kEncryptedPemHead = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

}  // namespace

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out.size() <= maxBytes && !in.bad();
}

FolderKeyDevice::FolderKeyDevice(std::string folder, const std::string& userId, const KeyCost& cost) : m_cost(cost) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_path = folder + userId + ".p8";
    m_staged = m_path + ".next";
}

bool FolderKeyDevice::IsPresent() {
    std::error_code ec;
    return fs::is_regular_file(m_path, ec) || fs::is_regular_file(m_staged, ec);
}

PkeyPtr FolderKeyDevice::OpenKey(const char* password, size_t length) {
    KeptKey none;
    return OpenKeptKey(password, length, none, false);
}

PkeyPtr FolderKeyDevice::OpenKeptKey(const char* password, size_t length, KeptKey& kept, bool keep) {
    for (const std::string& path : {m_path, m_staged}) {
        std::string pem;
        if (!ReadSmallFile(path, kMaxKeyFile, pem)) continue;
        PkeyPtr key = kept.Open(pem, password, length, keep);
        OPENSSL_cleanse(pem.data(), pem.size());
        if (key) return key;
    }
    return nullptr;
}

bool FolderKeyDevice::WriteKey(const std::string& path, EVP_PKEY* key, const char* password, size_t length) {
    std::string pem = ExportPrivateKeyPem(key, password, length, m_cost);
    // Only ever an encrypted key goes to a file.
    bool ok = pem.compare(0, kEncryptedPemHead.size(), kEncryptedPemHead) == 0;
    std::error_code ec;
    ok = ok && fs::is_directory(fs::path(path).parent_path(), ec) && WriteOwnerOnlyFile(path, pem);
    OPENSSL_cleanse(pem.data(), pem.size());
    return ok;
}

bool FolderKeyDevice::StoreKey(EVP_PKEY* key, const char* password, size_t length) {
    return WriteKey(m_path, key, password, length);
}

bool FolderKeyDevice::EraseKey() {
    int failure = 0;
    for (const std::string& path : {m_path, m_staged}) {
        // Overwritten before it is unlinked: the file stays readable from the medium's free
        // blocks otherwise, and it opens with the user's password.
        int error = 0;
        OverwriteWithZeros(path, &error);
        if (!RemoveName(path) && errno != ENOENT && failure == 0) failure = errno;
    }
    errno = failure;
    return failure == 0;
}

std::string FolderKeyDevice::KeyText() {
    std::string pem;
    return ReadSmallFile(m_path, kMaxKeyFile, pem) ? pem : std::string();
}

std::string FolderKeyDevice::HeldKey() const {
    std::error_code ec;
    for (const std::string& file : {m_path, m_staged}) {
        if (fs::exists(fs::symlink_status(file, ec))) return file;
    }
    return {};
}

bool FolderKeyDevice::StageKey(EVP_PKEY* key, const char* password, size_t length) {
    return WriteKey(m_staged, key, password, length);
}

bool FolderKeyDevice::CommitStagedKey() { return RenameName(m_staged, m_path); }

void FolderKeyDevice::DropStagedKey() { RemoveName(m_staged); }

bool FolderKeyDevice::SettleStagedKey(const char* password, size_t length) {
    PathInfo staged;
    if (!LookUpPath(m_staged, &staged, false)) return errno == ENOENT;
    std::string pem;
    bool opens = ReadSmallFile(m_staged, kMaxKeyFile, pem) && ImportPrivateKeyPem(pem, password, length) != nullptr;
    OPENSSL_cleanse(pem.data(), pem.size());
    if (opens) return RenameName(m_staged, m_path);
    return RemoveName(m_staged) || errno == ENOENT;
}

// ---- The factory

namespace {

thread_local const IKeyDeviceFactory* t_bound = nullptr;

}  // namespace

struct StandardKeyDevices::Links {
    TokenSettings settings;
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<TokenLink>> links;  // module, token
};

StandardKeyDevices::StandardKeyDevices() : m_links(std::make_unique<Links>()) {}

StandardKeyDevices::StandardKeyDevices(const TokenSettings& tokens) : StandardKeyDevices() {
    m_links->settings = tokens;
}

StandardKeyDevices::~StandardKeyDevices() = default;

std::unique_ptr<IKeyDevice> StandardKeyDevices::Open(const std::string& deviceText, const std::string& userId,
                                                     const KeyCost& cost) const {
    p11::Uri uri;
    if (!p11::IsUri(deviceText)) return std::make_unique<FolderKeyDevice>(deviceText, userId, cost);
    if (!p11::ParseUri(deviceText, uri)) uri = {};  // a token nobody has: a device that is not present
    std::lock_guard<std::mutex> lock(m_links->mutex);
    TokenSettings settings = m_links->settings;
    if (settings.module.empty()) {
        std::string module = LogonLibrary() != nullptr
                                 ? LogonLibrary()->GetOption("Device", "Module", p11::kDefaultModule)
                                 : std::string(p11::kDefaultModule);
        settings.module = module.empty() ? p11::kDefaultModule : module;
        if (LogonLibrary() != nullptr && settings.moduleArgs.empty())
            settings.moduleArgs = LogonLibrary()->GetOption("Device", "ModuleArgs", "");
    }
    std::shared_ptr<TokenLink>& link = m_links->links[{settings.module + '\n' + settings.moduleArgs, uri.token}];
    if (!link) link = std::make_shared<TokenLink>(settings, uri.token);
    return std::make_unique<TokenKeyDevice>(link, uri, deviceText, userId);
}

std::string StandardKeyDevices::Prepare(const std::string& given) const {
    // A token needs nothing made ready: its key pair is generated when the key is stored.
    if (p11::IsUri(given)) {
        p11::Uri uri;
        return p11::ParseUri(given, uri) && !uri.token.empty() ? given : std::string{};
    }
    std::error_code ec;
    std::string folder = fs::absolute(given, ec).lexically_normal().string();
    if (ec || given.empty() || !MakeOwnerOnlyFolders(folder)) return {};
    return folder;
}

const IKeyDeviceFactory& KeyDevices() {
    static const StandardKeyDevices standard;
    return t_bound != nullptr ? *t_bound : standard;
}

const IKeyDeviceFactory* BindThreadKeyDevices(const IKeyDeviceFactory* factory) {
    return std::exchange(t_bound, factory);
}

}  // namespace logon
