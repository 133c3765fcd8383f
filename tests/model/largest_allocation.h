// The largest single allocation through operator new while one of these is
// alive: for tests that bound what a damaged size field can make the model
// allocate. The test program's operator new is replaced for this.
#pragma once

#include <cstddef>

class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t bytes() const;
};
