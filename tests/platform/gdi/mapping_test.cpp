// Logical-to-device mapping: map modes, extents and origins, world transforms, and Windows' rounding.
#include <array>

#include "gdi_fixture.h"

namespace {

// A DC setup with one logical point and the device point it must map to. A window_ext of zero
// leaves the extents as the map mode sets them.
struct MapCase {
  const char *name;
  int mode;
  SIZE window_ext, viewport_ext;
  POINT window_org, viewport_org;
  POINT logical, device;
};

// Screen DCs are 96 dpi: an inch is 96 pixels, 1440 twips, 254 tenths of a millimetre.
const std::array<MapCase, 14> kMapCases = {{
    {"text identity", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {5, 7}, {5, 7}},
    {"text with viewport origin", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {20, 30}, {5, 7}, {25, 37}},
    {"anisotropic flip and origin", MM_ANISOTROPIC, {1000, 1000}, {300, -300}, {0, 0}, {50, 400}, {100, 100}, {80, 370}},
    {"anisotropic negative quadrant", MM_ANISOTROPIC, {1000, 1000}, {300, -300}, {0, 0}, {50, 400}, {-1000, 1000}, {-250, 100}},
    {"anisotropic window origin", MM_ANISOTROPIC, {2, 3}, {4, 9}, {100, 50}, {0, 0}, {101, 51}, {2, 3}},
    {"half rounds up", MM_ANISOTROPIC, {4, 4}, {2, 2}, {0, 0}, {0, 0}, {1, 3}, {1, 2}},
    {"negative half rounds up", MM_ANISOTROPIC, {4, 4}, {2, 2}, {0, 0}, {0, 0}, {-1, -3}, {0, -1}},
    {"thirds round to nearest", MM_ANISOTROPIC, {3, 3}, {2, 2}, {0, 0}, {0, 0}, {1, -1}, {1, -1}},
    {"twips", MM_TWIPS, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1440, -2880}, {96, 192}},
    {"twips one pixel", MM_TWIPS, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {15, -15}, {1, 1}},
    {"lometric", MM_LOMETRIC, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {254, -508}, {96, 192}},
    {"himetric", MM_HIMETRIC, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2540, -2540}, {96, 96}},
    {"loenglish", MM_LOENGLISH, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, -50}, {96, 48}},
    {"isotropic takes the smaller scale", MM_ISOTROPIC, {100, 100}, {400, -200}, {0, 0}, {0, 0}, {100, 100}, {200, -200}},
}};

// Each axis is computed as (logical - window origin) * viewport extent / window extent + viewport
// origin. For the flip case, x is 100 * 300 / 1000 + 50 = 80 and y is 100 * -300 / 1000 + 400 =
// 370. Halves go towards positive infinity: 0.5 becomes 1 and -0.5 becomes 0.
TEST(GdiMapping, MapModesMapPointsAsWindowsDoes) {
  for (const MapCase &c : kMapCases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(SetMapMode(dc, c.mode), 0);
    // The mode must be set before this, because extents are ignored outside the scalable modes.
    // For MM_ISOTROPIC the window extent also has to come first, as the viewport extent is then
    // adjusted to it: scales of 4 and 2 both become 2, so 100 maps to 200.
    if (c.window_ext.cx) {
      ASSERT_TRUE(SetWindowExtEx(dc, c.window_ext.cx, c.window_ext.cy, nullptr));
      ASSERT_TRUE(SetViewportExtEx(dc, c.viewport_ext.cx, c.viewport_ext.cy, nullptr));
    }
    SetWindowOrgEx(dc, c.window_org.x, c.window_org.y, nullptr);
    SetViewportOrgEx(dc, c.viewport_org.x, c.viewport_org.y, nullptr);
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x);
    EXPECT_EQ(p.y, c.device.y);
    DeleteDC(dc);
  }
}

TEST(GdiMapping, DeviceToLogicalInvertsTheMapping) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 300, -300, nullptr);
  SetViewportOrgEx(dc, 50, 400, nullptr);
  // The first point inverts the flip case: (80 - 50) * 1000 / 300 = 100 and (370 - 400) * 1000 /
  // -300 = 100. The second is the viewport origin itself, so it gives 0, 0.
  POINT p[2] = {{80, 370}, {50, 400}};
  ASSERT_TRUE(DPtoLP(dc, p, 2));
  EXPECT_EQ(p[0].x, 100);
  EXPECT_EQ(p[0].y, 100);
  EXPECT_EQ(p[1].x, 0);
  EXPECT_EQ(p[1].y, 0);
  // Extents only change in the scalable modes.
  SetMapMode(dc, MM_TEXT);
  // In MM_TEXT the call still reports success but changes nothing, so the extent has to be read
  // back to see it.
  EXPECT_TRUE(SetWindowExtEx(dc, 7, 7, nullptr));
  SIZE ext;
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  DeleteDC(dc);
}

// A world transform used with the default page mapping, a logical point and the device point
// expected.
struct XformCase {
  const char *name;
  XFORM world;
  POINT logical, device;
};

// The fields are eM11, eM12, eM21, eM22, eDx, eDy, with x' = x * eM11 + y * eM21 + eDx and y' = x
// * eM12 + y * eM22 + eDy. The shear takes (0, 10) to x = 10 * 0.5 = 5 and y = 10.
const std::array<XformCase, 4> kXformCases = {{
    {"rotate 90 degrees", {0, 1, -1, 0, 0, 0}, {10, 0}, {0, 10}},
    {"rotate back", {0, 1, -1, 0, 0, 0}, {0, 10}, {-10, 0}},
    {"rotate and move", {0, 1, -1, 0, 100, 50}, {10, 0}, {100, 60}},
    {"shear", {1, 0, 0.5f, 1, 0, 0}, {0, 10}, {5, 10}},
}};

TEST(GdiMapping, WorldTransformsComeBeforeThePageMapping) {
  for (const XformCase &c : kXformCases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(SetWorldTransform(dc, &c.world)) << "only in advanced mode";
    ASSERT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(dc, &c.world));
    POINT p = c.logical;
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, c.device.x);
    EXPECT_EQ(p.y, c.device.y);
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0) << "refused while the transform is not the identity";
    // Resetting to the identity is what lets the next call leave advanced mode.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
    DeleteDC(dc);
  }
  // World scale 2, then a page that halves and moves by 10.
  HDC dc = CreateCompatibleDC(nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  XFORM scale{2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &scale);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
  SetViewportOrgEx(dc, 10, 10, nullptr);
  POINT p{7, 3};
  LPtoDP(dc, &p, 1);
  // 7 is doubled to 14 by the world transform, halved to 7 by the page and moved to 17. With the
  // page applied first, the offset of 10 would be doubled as well.
  EXPECT_EQ(p.x, 17);
  EXPECT_EQ(p.y, 13);
  DeleteDC(dc);
}

TEST(GdiMapping, ModifyWorldTransformMultipliesOnTheRightSide) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  XFORM move{1, 0, 0, 1, 100, 0}, scale{2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &move);
  ModifyWorldTransform(dc, &scale, MWT_LEFTMULTIPLY);  // scale first, then move
  POINT p{10, 0};
  LPtoDP(dc, &p, 1);
  // 10 * 2 + 100 = 120.
  EXPECT_EQ(p.x, 120);
  // Sets the plain move again, so the second product doesn't build on the first.
  SetWorldTransform(dc, &move);
  ModifyWorldTransform(dc, &scale, MWT_RIGHTMULTIPLY);  // move first, then scale
  p = POINT{10, 0};
  LPtoDP(dc, &p, 1);
  // (10 + 100) * 2 = 220: the move is scaled too.
  EXPECT_EQ(p.x, 220);
  XFORM combined;
  ASSERT_TRUE(CombineTransform(&combined, &move, &scale));
  // CombineTransform applies its first matrix first, so the move of 100 is doubled, as with
  // MWT_RIGHTMULTIPLY.
  EXPECT_FLOAT_EQ(combined.eDx, 200);
  DeleteDC(dc);
}

TEST(GdiMapping, GetClipBoxAnswersInLogicalUnits) {
  gditest::Canvas c(200, 100);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 2, 2, nullptr);
  SetViewportExtEx(c.dc, 1, 1, nullptr);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  // Two logical units make one pixel, so the 200 by 100 surface reads as 400 by 200.
  EXPECT_EQ(box.right, 400);
  EXPECT_EQ(box.bottom, 200);
  // In device pixels this is 10, 10 to 30, 20. The even numbers divide exactly, so the box comes
  // back without rounding.
  IntersectClipRect(c.dc, 20, 20, 60, 40);
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.left, 20);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.bottom, 40);
}

}  // namespace
