/*
 * Compares offsets within one paragraph and search indexes across two.
 */
#include "hostsim/model/rules.h"

namespace hostsim::rules {

bool runsForwards(const Model& m, const Document& d, VsObjectId begPgf, int begOffset,
                  VsObjectId endPgf, int endOffset) {
    if (begPgf == endPgf) return begOffset <= endOffset;
    long b = m.searchIndex(d, begPgf), e = m.searchIndex(d, endPgf);
    // A negative index on either side answers false.
    return b >= 0 && e >= 0 && b < e;
}

}  // namespace hostsim::rules
