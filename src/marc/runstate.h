#pragma once

// The counters of one export run that record building adds to.
struct RunState {
    long titleCounter = 0;
    long copyCounter = 0;
};
