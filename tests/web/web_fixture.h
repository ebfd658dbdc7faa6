// The board's drive, a fresh web server with the password "secret" on the test's clock, and
// helpers that send one request and return the whole reply.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "extmod/vfs.h"
#include "lib/fat/fat.h"
#include "tests/web/web_peer.h"

constexpr const char AUTH[] = "Authorization: Basic OnNlY3JldA==\r\n";  // ":secret"

class Web : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Serves `peer` until the board closes it (or hands it to the console).
    std::string serve(web_peer_t &peer, int max_passes = 2000);
    std::string request(const std::string &text);
    static int status(const std::string &reply);
    static std::string body(const std::string &reply);
    // The body of a chunked reply, put together.
    static std::string dechunk(const std::string &body);

    std::string read_file(const char *path);
    void write_file(const char *path, const std::string &data);
    bool exists(const char *path);
    FATFS *fs();

    web_test_listener_t listener;
    ks_vfs_state_t saved_vfs;
};
