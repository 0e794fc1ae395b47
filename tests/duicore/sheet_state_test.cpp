// The per-sheet state's self checks: a copy or a foreign block is refused, the state where it was made is not.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sheet_state.h"

TEST(SheetState, SelfChecksAcceptOnlyTheStateWhereItWasMade) {
  auto state = std::make_unique<SheetState>();
  std::memset(state.get(), 0, sizeof(SheetState));
  EXPECT_FALSE(IsSheetStateSound(state.get()));
  state->self = state.get();
  state->selfAgain = state.get();
  state->size = kSheetStateSize;
  EXPECT_TRUE(IsSheetStateSound(state.get()));
  EXPECT_EQ(reinterpret_cast<const BYTE *>(state.get())[0], 0);  // the UI driver hosts the pages

  auto copy = std::make_unique<SheetState>();
  std::memcpy(copy.get(), state.get(), sizeof(SheetState));
  EXPECT_FALSE(IsSheetStateSound(copy.get()));
  state->size = kSheetStateSize - 1;
  EXPECT_FALSE(IsSheetStateSound(state.get()));
  EXPECT_FALSE(IsSheetStateSound(nullptr));
  EXPECT_EQ(SheetPageDataPart(state.get()), reinterpret_cast<BYTE *>(state.get()) + 49532 + 162);
}
