/*
 * Builds an SQLite table of generated rows and adds up the payload bytes as it goes. The schema
 * step also opens a transaction, one prepared insert is then bound, stepped and reset per row, and
 * a single COMMIT ends the run, so the rows don't each pay for a commit. Every value derives from
 * the row index or a fixed seed, so equal arguments give equal rows. SQLite failures become
 * exceptions through one helper.
 */
#include "SampleShippers.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::bench {
namespace {

// Accepts DONE and ROW as well as OK, so that the result of a step can pass through the same test
// as the other calls.
void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace

std::size_t MakeSampleShippers(const std::filesystem::path& file, int rows, BlobRows blobs) {
    const bool withBlobs = blobs.every > 0;
    sqlite3* db = nullptr;
    Check(db,
          sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          "create");
    Check(db,
          sqlite3_exec(db,
                       withBlobs ? "CREATE TABLE \"Shippers\" (\"ShipperID\" INTEGER PRIMARY KEY "
                                   "AUTOINCREMENT, \"CompanyName\" VARCHAR(40) NOT NULL, \"Phone\" "
                                   "VARCHAR(24), \"Logo\" BLOB); BEGIN;"
                                 : "CREATE TABLE \"Shippers\" (\"ShipperID\" INTEGER PRIMARY KEY "
                                   "AUTOINCREMENT, \"CompanyName\" VARCHAR(40) NOT NULL, \"Phone\" "
                                   "VARCHAR(24)); BEGIN;",
                       nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt* insert = nullptr;
    Check(db,
          sqlite3_prepare_v2(db,
                             withBlobs ? "INSERT INTO \"Shippers\" (\"CompanyName\", \"Phone\", "
                                         "\"Logo\") VALUES (?, ?, ?)"
                                       : "INSERT INTO \"Shippers\" (\"CompanyName\", \"Phone\") "
                                         "VALUES (?, ?)",
                             -1, &insert, nullptr),
          "prepare");
    static constexpr std::array<const char*, 6> kWords = {"Cargas",  "Expresso", "Rodovias",
                                                          "Trilhos", "Ventos",   "Fretes"};
    std::array<char, 64> name{};
    std::array<char, 32> phone{};
    // Bytes that differ from blob to blob (a blob's first bytes are its row's number).
    std::vector<unsigned char> blob(withBlobs ? blobs.bytes : 0);
    // A xorshift generator needs a nonzero start, since zero would only ever yield zero; the fixed
    // seed repeats the same bytes on each run.
    std::uint32_t noise = 2463534242u;
    for (unsigned char& byte : blob) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = static_cast<unsigned char>(noise);
    }
    std::size_t payload = 0;
    for (int i = 0; i < rows; ++i) {
        // "Expresso Sul 0004211" (about 20 characters), "(11) 3456-7821" (14).
        const int nameLength =
            std::snprintf(name.data(), name.size(), "%s Sul %07d",
                          kWords[static_cast<std::size_t>(i) % kWords.size()], i);
        // The remainders keep the widths fixed: 11 to 99, 2000 to 9918 and 0 to 9999, so a phone
        // is always 14 characters.
        const int phoneLength = std::snprintf(phone.data(), phone.size(), "(%02d) %04d-%04d",
                                              11 + i % 89, 2000 + i % 7919, i % 10000);
        // Row 0 is "Cargas Sul 0000000" and "(11) 2000-0000", which adds 8 + 18 + 14 = 40 bytes.
        payload += 8 + static_cast<std::size_t>(nameLength) + static_cast<std::size_t>(phoneLength);
        sqlite3_bind_text(insert, 1, name.data(), nameLength, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, phone.data(), phoneLength, SQLITE_TRANSIENT);
        // Testing withBlobs first keeps a zero `every` out of the remainder. With `every` 3,
        // indexes 0, 3 and 6 get blobs, under keys 1, 4 and 7.
        if (withBlobs && i % blobs.every == 0) {
            std::memcpy(blob.data(), &i, std::min(sizeof i, blob.size()));
            // SQLite reads this buffer in place, so it must stay unchanged until the step below is
            // done.
            sqlite3_bind_blob64(insert, 3, blob.data(), blob.size(), SQLITE_STATIC);
            payload += blob.size();
        } else if (withBlobs) {
            sqlite3_bind_null(insert, 3);
        }
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    return payload;
}

}  // namespace qv::bench
