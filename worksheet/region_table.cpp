// The operation table of the region types, filled column by column from one
// row per type (RegionTypeOps).  Every slot starts as the do-nothing handler
// of its operation; the types install their rows at start-up.
#include "region.h"

AnyRegionHandler RegionSelJumps[kRegionOps * kRegionTypes];

namespace {

template <int Op>
void put(int type, typename RegionOpSig<Op>::type fn) {
    RegionSelJumps[Op * kRegionTypes + type] = region_handler<Op>(fn);
}

const bool table_started = [] {
    for (int type = 0; type < kRegionTypes; type++) set_region_type_ops(type, RegionTypeOps{});
    return true;
}();

}  // namespace

void set_region_type_ops(int type, const RegionTypeOps& ops) {
    put<OP_REFRESH>(type, ops.refresh);
    put<OP_RESIZE>(type, ops.resize);
    put<OP_KEY>(type, ops.key);
    put<OP_STARTSEL>(type, ops.startsel);
    put<OP_DRAGSEL>(type, ops.dragsel);
    put<OP_EXTSEL>(type, ops.extsel);
    put<OP_FULLSEL>(type, ops.fullsel);
    put<OP_KILLSEL>(type, ops.killsel);
    put<OP_DNLINE>(type, ops.dnline);
    put<OP_UPLINE>(type, ops.upline);
    put<OP_DESTROY>(type, ops.destroy);
    put<OP_TRANSF>(type, ops.transf);
    put<OP_GETSEL>(type, ops.getsel);
    put<OP_EXPORT>(type, ops.export_);
    put<OP_PS>(type, ops.ps);
    put<OP_DUP>(type, ops.dup);
    put<OP_PASTE>(type, ops.paste);
    put<OP_EXISTSEL>(type, ops.existsel);
    put<OP_SPLIT>(type, ops.split);
    put<OP_SAVE>(type, ops.save);
    put<OP_LATEX>(type, ops.latex);
}

void set_region_latex_op(int type, LatexFn fn) { put<OP_LATEX>(type, fn); }
