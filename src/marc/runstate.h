#pragma once

#include <string>

// The state of one export run that record building reads or adds to.
struct RunState {
    std::string storeIds;  // ids of the ticked stores joined by ","; empty means every store
    long titleCounter = 0;
    long copyCounter = 0;
};
