#include "Transfer.h"

#include "curl/CurlInet.h"

std::unique_ptr<Inet> makeTransfer()
{
    return std::make_unique<CurlInet>();
}
