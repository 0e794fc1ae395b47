// Forced into the sources that one deliverable and its 2012 twin share (compiled once for both): a source that
// reads either name must be built per generation; name QV_GEN_2012 in it (a comment is enough), re-run cmake.
#pragma GCC poison QV_GEN_2012 QV_DELIVERABLE_NAME
