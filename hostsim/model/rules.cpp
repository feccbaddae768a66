#include "hostsim/model/rules.h"

#include <algorithm>

namespace hostsim::rules {

bool runsForwards(const Model& m, const Document& d, VsObjectId begPgf, int begOffset,
                  VsObjectId endPgf, int endOffset) {
    if (begPgf == endPgf) return begOffset <= endOffset;
    std::vector<VsObjectId> order = m.searchOrder(d);
    auto b = std::find(order.begin(), order.end(), begPgf);
    auto e = std::find(order.begin(), order.end(), endPgf);
    return b != order.end() && e != order.end() && b < e;
}

}  // namespace hostsim::rules
