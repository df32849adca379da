#include "platform/ado/postgresql/PgHandles.h"

#include <cctype>
#include <string_view>

#include "platform/core/Words.h"

namespace qv {
namespace {

// The text on one line: each run of white space one space, none at the ends; where a line
// ends without a stop of its own (libpq's "Connection refused" before "Is the server
// running..."), a full stop is put in, so that two sentences never run together.
std::string OneLine(const std::string& text) {
    std::string line;
    bool space = false;
    bool newline = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            space = !line.empty();
            newline = newline || (c == '\n' && !line.empty());
            continue;
        }
        if (space) {
            if (newline && std::string_view(".?!:;,").find(line.back()) == std::string_view::npos) {
                line += '.';
            }
            line += ' ';
            space = false;
        }
        newline = false;
        line += c;
    }
    return line;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string PgResult::SqlState() const {
    const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    return state != nullptr ? std::string(state) : std::string();
}

std::string PgResult::ErrorText() const {
    const char* primary = PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY);
    if (primary != nullptr && *primary != '\0') {
        // The server's hint, when it gives one, says what to do: kept, in brackets.
        std::string hint = ErrorField(PG_DIAG_MESSAGE_HINT);
        while (!hint.empty() && (hint.back() == '.' || hint.back() == '\n')) {
            hint.pop_back();
        }
        return WithoutPassword(OneLine(hint.empty() ? std::string(primary)
                                                    : std::string(primary) + " (" + hint + ")"));
    }
    const char* message = PQresultErrorMessage(result_.get());
    return WithoutPassword(OneLine(message != nullptr ? message : ""));
}

std::string PgResult::ErrorField(int field) const {
    const char* value = PQresultErrorField(result_.get(), field);
    return value != nullptr ? std::string(value) : std::string();
}

std::string PgConnection::ErrorText() const {
    return PgErrorText(connection_.get());
}

std::string PgErrorText(PGconn* connection) {
    const char* message = PQerrorMessage(connection);
    return WithoutPassword(OneLine(message != nullptr ? message : ""));
}

std::string WithoutPassword(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // password=value or password = 'quoted value'
        const bool wordStart =
            i == 0 ||
            (std::isalnum(static_cast<unsigned char>(text[i - 1])) == 0 && text[i - 1] != '_');
        if (wordStart && StartsWithNoCase(text, i, "password")) {
            std::size_t j = i + 8;
            while (j < text.size() && text[j] == ' ') {
                ++j;
            }
            if (j < text.size() && (text[j] == '=' || text[j] == ':')) {
                ++j;
                while (j < text.size() && text[j] == ' ') {
                    ++j;
                }
                if (j < text.size() && text[j] == '\'') {
                    ++j;
                    while (j < text.size() && text[j] != '\'') {
                        j += text[j] == '\\' ? 2 : 1;
                    }
                    ++j;
                } else {
                    // To the next white space: an '&' may be part of the password, so what
                    // follows it in a URI's query is hidden too rather than shown.
                    while (j < text.size() &&
                           std::isspace(static_cast<unsigned char>(text[j])) == 0) {
                        ++j;
                    }
                }
                out += "password=***";
                i = std::min(j, text.size());
                continue;
            }
        }
        // scheme://user:password@host
        if (text.compare(i, 3, "://") == 0) {
            out += "://";
            i += 3;
            const std::size_t end = text.find_first_of(" /?", i);
            const std::size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
            if (at != std::string::npos && at >= i) {
                const std::size_t colon = text.find(':', i);
                if (colon != std::string::npos && colon < at) {
                    out += text.substr(i, colon - i) + ":***@";
                    i = at + 1;
                }
            }
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string DescribeServer(const std::string& conninfo, PGconn* connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        // Never the words themselves: they may hold a secret.
        return words::ServerOfTheSetting();
    }
    std::string host;
    std::string hostaddr;
    std::string port;
    std::string dbname;
    std::string user;
    std::string service;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const std::string_view key = o->keyword;
        const std::string value = o->val != nullptr ? o->val : "";
        if (key == "host") {
            host = value;
        } else if (key == "hostaddr") {
            hostaddr = value;
        } else if (key == "port") {
            port = value;
        } else if (key == "dbname") {
            dbname = value;
        } else if (key == "user") {
            user = value;
        } else if (key == "service") {
            service = value;
        }
    }
    PQconninfoFree(options);
    if (host.empty()) {
        host = hostaddr;
    }
    // What libpq settled on (defaults, the service file, the environment) for what the words
    // leave out.
    auto known = [](const char* value) { return value != nullptr ? std::string(value) : ""; };
    if (connection != nullptr) {
        if (host.empty()) {
            host = known(PQhost(connection));
        }
        if (port.empty()) {
            port = known(PQport(connection));
        }
        if (dbname.empty()) {
            dbname = known(PQdb(connection));
        }
    }
    if (dbname.empty()) {
        dbname = user;
    }
    return words::ServerDescription(host, port, service, dbname);
}

}  // namespace qv
