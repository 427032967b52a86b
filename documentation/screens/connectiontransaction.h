#pragma once

// Makes every statement run on the shared database connection while it
// lives one unit: committed together by commit(), otherwise rolled back when
// it goes out of scope. Both throw std::runtime_error when the server refuses.
class ConnectionTransaction
{
public:
    ConnectionTransaction();
    ~ConnectionTransaction();
    ConnectionTransaction(const ConnectionTransaction &) = delete;
    ConnectionTransaction &operator=(const ConnectionTransaction &) = delete;

    void commit();

private:
    bool open = false;
};
