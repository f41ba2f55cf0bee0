#include "Platform/Keychain/ZarnSecretServiceBackend.hpp"

#include <libsecret/secret.h>

#include "Platform/Keychain/ZarnKeychainError.hpp"

namespace {

// One generic password per service and account; the schema name is stored with
// each item and matched on every query.
const SecretSchema* genericPasswordSchema() {
    static const SecretSchema schema = {
        "com.tindralux.ZarnKeychain.GenericPassword",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct Attributes {
    GHashTable* table;
    Attributes(std::string_view service, std::string_view account)
        : table(secret_attributes_build(genericPasswordSchema(), "service", std::string(service).c_str(),
                                        "account", std::string(account).c_str(), nullptr)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    int code() const { return error ? error->code : -1; }
    std::string message() const { return error && error->message ? error->message : "unknown failure"; }
};

// The connection to the service (with a session for moving secrets) and the
// attributes of one pair. The connection is null, with the reason kept, when
// there is no session bus or no service on it.
struct PairQuery {
    ErrorSlot connectError;
    SecretService* connection;
    Attributes attributes;

    PairQuery(std::string_view service, std::string_view account)
        : connection(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &connectError.error)),
          attributes(service, account) {}
    ~PairQuery() {
        if (connection) g_object_unref(connection);
    }
    PairQuery(const PairQuery&) = delete;
    PairQuery& operator=(const PairQuery&) = delete;
};

} // namespace

void ZarnSecretServiceBackend::store(std::string_view service, std::string_view account, std::string_view secret) {
    PairQuery query(service, account);
    if (query.connection == nullptr) {
        throw ZarnKeychainError(query.connectError.code(), query.connectError.message());
    }
    // Storing into the default collection replaces the item with the same attributes; nothing
    // is cleared first, so a refused store leaves the previous secret in place.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    std::string label(service);
    ErrorSlot storeError;
    gboolean stored = secret_service_store_sync(query.connection, genericPasswordSchema(), query.attributes.table,
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                                &storeError.error);
    secret_value_unref(value);
    if (!stored) {
        throw ZarnKeychainError(storeError.code(), storeError.message());
    }
}

std::optional<std::string> ZarnSecretServiceBackend::lookup(std::string_view service, std::string_view account) {
    PairQuery query(service, account);
    if (query.connection == nullptr) {
        return std::nullopt;
    }
    ErrorSlot lookupError;
    SecretValue* value = secret_service_lookup_sync(query.connection, genericPasswordSchema(),
                                                    query.attributes.table, nullptr, &lookupError.error);
    if (value == nullptr) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return secret;
}

ZarnSecretPresence ZarnSecretServiceBackend::presence(std::string_view service, std::string_view account) {
    PairQuery query(service, account);
    if (query.connection == nullptr) {
        return ZarnSecretPresence::absent;
    }
    ErrorSlot searchError;
    // No unlock and no secrets asked for: the search never raises a prompt, and
    // it lists items of locked collections too.
    GList* items = secret_service_search_sync(query.connection, genericPasswordSchema(), query.attributes.table,
                                              SECRET_SEARCH_NONE, nullptr, &searchError.error);
    if (items == nullptr) {
        return ZarnSecretPresence::absent;
    }
    bool locked = secret_item_get_locked(SECRET_ITEM(items->data));
    g_list_free_full(items, g_object_unref);
    return locked ? ZarnSecretPresence::presentButLocked : ZarnSecretPresence::present;
}

void ZarnSecretServiceBackend::remove(std::string_view service, std::string_view account) {
    PairQuery query(service, account);
    if (query.connection == nullptr) {
        return;
    }
    ErrorSlot clearError;
    secret_service_clear_sync(query.connection, genericPasswordSchema(), query.attributes.table, nullptr,
                              &clearError.error);
}
