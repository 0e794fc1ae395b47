// N-up sheets made in the PostScript stream: the procedure set at the end of the prolog, and the lines at the
// page-setup and showpage places that start, fill and show the sheets. The driver's own page ends by looking
// `showpage` up; while a sheet is open the procedure set's dictionary answers it with the move to the next cell,
// and the sheet is shown at the next sheet start or, for the last one, when the job ends (EndPage, reason 2).
#include <cstdio>
#include <string>

#include "ps_job_paper.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

// How `nupshowpage` moves from cell to cell, by the page layout code and the first page's orientation.
enum class CellOrder { rows, right_to_left, rows_reversed, columns, columns_right_to_left };

CellOrder OrderOf(int32_t layout, bool portrait) {
  switch (layout) {
    case 5: return CellOrder::columns;
    case 1:
    case 6: return CellOrder::right_to_left;
    case 3: return portrait ? CellOrder::right_to_left : CellOrder::rows_reversed;
    case 7: return CellOrder::columns_right_to_left;
    default: return CellOrder::rows;
  }
}

// The body of `nextcell`: pgx_nup, pgy_nup move to the next cell of an nx_nup by ny_nup grid.
const char *NextCell(CellOrder order) {
  switch (order) {
    case CellOrder::columns:
      return "/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 add store\r\n"
             "pgx_nup nx_nup ge {/pgx_nup 0 store} if} if\r\n";
    case CellOrder::right_to_left:
      return "/pgx_nup pgx_nup 1 sub store pgx_nup 0 lt {/pgx_nup nx_nup 1 sub store /pgy_nup pgy_nup 1 add store\r\n"
             "pgy_nup ny_nup ge {/pgy_nup 0 store} if} if\r\n";
    case CellOrder::rows_reversed:
      return "/pgy_nup pgy_nup 1 sub store pgy_nup 0 lt {/pgy_nup ny_nup 1 sub store /pgx_nup pgx_nup 1 add store\r\n"
             "pgx_nup nx_nup ge {/pgx_nup 0 store} if} if\r\n";
    case CellOrder::columns_right_to_left:
      return "/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 sub store\r\n"
             "pgx_nup 0 lt {/pgx_nup nx_nup 1 sub store} if} if\r\n";
    case CellOrder::rows: break;
  }
  return "/pgx_nup pgx_nup 1 add store pgx_nup nx_nup ge {/pgx_nup 0 store /pgy_nup pgy_nup 1 add store\r\n"
         "pgy_nup ny_nup ge {/pgy_nup 0 store} if} if\r\n";
}

// Cells are counted from the left and from the top of the sheet as the pages are read; a 2-up or 6-up sheet is
// read turned by 90 degrees, its longer side across.
const char *const kProcsetHead =
    "/definenup where {\r\n"
    "dup /definenup undef begin end\r\n"
    "} if\r\n"
    "userdict /nupdict 40 dict put nupdict begin\r\n"
    "%%BeginResource: file Pscript_Nup 5.0 0\r\n"
    "/realshowpage /showpage load def /$m matrix def\r\n"
    "/nx_nup 1 def /ny_nup 1 def /pagew_nup 0 def /pageh_nup 0 def /paperw_nup 0 def /paperh_nup 0 def\r\n"
    "/pgx_nup 0 def /pgy_nup 0 def /papermarg_nup 1 def /pagemarg_nup 10 def /framenup true def\r\n"
    "/nupv 15 array def /xoffset 0 def /yoffset 0 def /borderlinetype 0 def /nupangle 0 def\r\n"
    "/isx 0 def /isy 0 def /bsx 0 def /bsy 0 def /divrate 1 def /bsarate 1 def\r\n"
    "/cells_nup 0 def /scale_nup 1 def /cellw_nup 0 def /cellh_nup 0 def /framew_nup 0 def /frameh_nup 0 def\r\n"
    "/cellopen_nup false def /realsetpagedevice /setpagedevice load def /pixx_nup 1 def /pixy_nup 1 def\r\n"
    // definenup: the sheet's nine operands into nupv, the cell back to the first.
    "/definenup {nupdict begin 8 -1 0 {nupv exch 3 -1 roll put} for /pgx_nup 0 def /pgy_nup 0 def end} bind def\r\n"
    // startnup: the operands back, the grid turned for the sheet, the cell size and the page's scale.
    "/startnup {nupdict begin\r\n"
    "nupv 0 get /pgx_nup exch def nupv 1 get /pgy_nup exch def nupv 2 get /borderlinetype exch def\r\n"
    "nupv 3 get /isx exch def nupv 4 get /isy exch def nupv 5 get /bsx exch def nupv 6 get /bsy exch def\r\n"
    "nupv 7 get /divrate exch def nupv 8 get /bsarate exch def\r\n"
    "currentpagedevice /PageSize get aload pop /paperh_nup exch def /paperw_nup exch def\r\n"
    "/pagew_nup paperw_nup def /pageh_nup paperh_nup def\r\n"
    // A portrait sheet of 2 or 6 pages is turned one way, and the sheet start turns it by 180 degrees as well
    // (unless the user's own turn cancels that); a landscape sheet is turned the other way.
    "nups 2 eq nups 6 eq or {paperw_nup paperh_nup lt {/nupangle 90 def} {/nupangle -90 def} ifelse\r\n"
    "/framew_nup paperh_nup def /frameh_nup paperw_nup def}\r\n"
    "{/nupangle 0 def /framew_nup paperw_nup def /frameh_nup paperh_nup def} ifelse\r\n"
    "nups 2 eq {framew_nup frameh_nup gt {2 1} {1 2} ifelse} {\r\n"
    "nups 6 eq {framew_nup frameh_nup gt {3 2} {2 3} ifelse} {\r\n"
    "nups 4 eq {2 2} {nups 9 eq {3 3} {4 4} ifelse} ifelse} ifelse} ifelse\r\n"
    "/ny_nup exch def /nx_nup exch def\r\n"
    "/cellw_nup framew_nup papermarg_nup 2 mul sub nx_nup div def\r\n"
    "/cellh_nup frameh_nup papermarg_nup 2 mul sub ny_nup div def\r\n"
    "cellw_nup pagemarg_nup sub pagew_nup div cellh_nup pagemarg_nup sub pageh_nup div\r\n"
    "2 copy gt {exch} if pop bsarate mul /scale_nup exch def\r\n"
    "/cells_nup 0 def end startpage} bind def\r\n"
    "/reinitnup {nupdict begin /pgx_nup 0 def /pgy_nup 0 def /cells_nup 0 def end} bind def\r\n"
    // startpage: the current cell's coordinate system, the page centred in it.
    // The binding shift moves the sheet's content (device pixels, y down, onto the sheet's points).
    "/startpage {nupdict begin gsave /cellopen_nup true def\r\n"
    "bsx pixx_nup mul bsy pixy_nup mul neg translate\r\n"
    "nupangle 90 eq {paperw_nup 0 translate 90 rotate} if nupangle -90 eq {0 paperh_nup translate -90 rotate} if\r\n"
    "papermarg_nup pgx_nup cellw_nup mul add cellw_nup pagew_nup scale_nup mul sub 2 div add\r\n"
    "frameh_nup papermarg_nup sub pgy_nup 1 add cellh_nup mul sub cellh_nup pageh_nup scale_nup mul sub 2 div add\r\n"
    "translate scale_nup scale_nup scale\r\n"
    "/xoffset 0 def /yoffset 0 def end} bind def\r\n"
    "/nupbsscale {nupdict begin bsarate bsarate scale end} bind def\r\n"
    "/nupbssetxy {nupdict begin nupangle 90 eq {bsy neg bsx} {nupangle -90 eq {bsy bsx neg} {bsx bsy} ifelse} ifelse end}"
    " bind def\r\n"
    "/nupimageshift {nupdict begin isx isy translate end} bind def\r\n"
    "/nupborderline {nupdict begin 0 setgray 0 setlinewidth newpath 0 0 moveto pagew_nup 0 rlineto\r\n"
    "0 pageh_nup rlineto pagew_nup neg 0 rlineto closepath stroke end} bind def\r\n"
    "/nextcell {\r\n";

const char *const kProcsetTail =
    "} bind def\r\n"
    // nupshowpage: the cell's frame, then the next cell; the sheet stays until finalpage shows it.
    // Outside a sheet (a cover or separator page before the first) a page is a sheet of its own.
    "/nupshowpage {nupdict /cellopen_nup get not {realshowpage} {\r\n"
    "nupdict begin framenup borderlinetype 0 ne and {nupborderline} if grestore\r\n"
    "/cells_nup cells_nup 1 add def nextcell end startpage} ifelse} bind def\r\n"
    "/showpage {nupshowpage} def\r\n"
    // finalpage: the open cell closed, the sheet shown when a page is on it; without an open cell nothing.
    "/finalpage {nupdict begin cellopen_nup {grestore /cellopen_nup false def cells_nup 0 gt {realshowpage} if} if\r\n"
    "/cells_nup 0 def end} bind def\r\n"
    // The driver sets a page's size after the sheet start's lines: on a sheet still without pages the new size
    // is the sheet's, its first cell laid out again on it (the cell's gsave kept the old device); a sheet
    // holding pages keeps its size, the pages fit into its cells.
    "/setpagedevice {nupdict /cellopen_nup get {nupdict /cells_nup get 0 eq\r\n"
    "{grestore nupdict /cellopen_nup false put realsetpagedevice startnup} {pop} ifelse}\r\n"
    "{realsetpagedevice} ifelse} bind def\r\n"
    "%%EndResource\r\n"
    "end\r\n"
    // The last sheet of the job, not followed by a sheet start, leaves when the job ends.
    "<< /EndPage {exch pop 2 eq {userdict /nupdict get /cells_nup get 0 gt} {true} ifelse} bind >> setpagedevice\r\n"
    "nupdict begin\r\n";

// Operands 1 and 2 of the sheet's parameter line: the first cell by page layout, N-up code and orientation.
void FirstCell(int32_t layout, int32_t code, bool portrait, int &x, int &y) {
  x = y = 0;
  if (layout == 1 || layout == 6 || layout == 7) {
    switch (code) {
      case 1: portrait ? (x = 1, y = 0) : (x = 0, y = 1); break;
      case 2: x = 1; break;
      case 3: x = portrait ? 2 : 1; break;
      case 4: x = 2; break;
      case 5: x = 3; break;
      default: break;
    }
  } else if (layout == 3) {
    portrait ? (x = 1, y = 0) : (x = 0, y = 1);
  }
}

}  // namespace

std::string NupProcsetText(int32_t layout, bool first_portrait, uint32_t factor) {
  std::string text = kProcsetHead;
  text += NextCell(OrderOf(layout, first_portrait));
  text += kProcsetTail;
  // The sheet's grid, known from the job's code.
  text.insert(text.find("/definenup {"), "/nups " + std::to_string(factor) + " def\r\n");
  return text;
}

std::string NupPageParameterText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  int x = 0, y = 0;
  FirstCell(pdev.nPageLayout, pdev.nNupCode, pdev.nFirstOrientation != 2, x, y);
  const int border = b.bNupBorder_ui ? pdev.bPageBorder : 0;
  const PlacementShift image = ImageShiftOf(model, b, pdev), bind = BindingShiftOf(model, b, pub, pdev);
  const bool direct = OutputPaperDiffers(model, b) && b.bScaleAuto;
  const std::string rate = b.nBindingMode == 1 ? FixedRateText(BindingReductionRate(model, b, pub, pdev)) : "1.00";
  char line[200];
  std::snprintf(line, sizeof line, "/definenup where {pop %d %d %d %ld %ld %ld %ld %s %s} if\n", x, y, border,
                static_cast<long>(image.x), static_cast<long>(image.y), static_cast<long>(bind.x),
                static_cast<long>(bind.y), direct ? "1.0" : "rate", rate.c_str());
  // The binding shift's pixels in the sheet's points.
  char pixels[120];
  std::snprintf(pixels, sizeof pixels, "/definenup where {pop nupdict /pixx_nup 72 %d div put nupdict /pixy_nup 72 %d div put} if\n",
                b.nResoH > 0 ? b.nResoH : 72, b.nResoV > 0 ? b.nResoV : 72);
  // The procedure set takes the line's operands and starts the sheet, then leaves the dictionaries the first line
  // opened: a sheet leaves the dictionary stack as it found it.
  return std::string("/definenup where {currentdict exch begin begin} if\n") + pixels + line +
         "/definenup where {pop definenup startnup end end} if\n";
}

bool NupSheetStart(const OemPsPdev &pdev) {
  const uint32_t f = OemPsNupFactor(pdev.nNupCode);
  return f == 1 || pdev.nLayoutPages % f == 1;
}

bool WriteNupAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  const OemPsPdev *pdev = PdevOf(obj);
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  if (!pdev || !b || OemPsNupFactor(pdev->nNupCode) == 1) return true;
  const bool sheet_start = NupSheetStart(*pdev), later_page = pdev->nPagesStarted > 1;
  switch (index) {
    case PSINJECT_ENDPROLOG:
      // The first page's orientation is not known before its StartPage: the sheet's own size decides the turn.
      return WriteSpool(obj, driver,
                   NupProcsetText(pdev->nPageLayout, pdev->nFirstOrientation != 2,
                                  OemPsNupFactor(pdev->nNupCode)));
    case PSINJECT_BEGINPAGESETUP:
      // A page inside a sheet ends its cell; the sheet's own end comes after its overlay (WriteNupSheetEnd).
      return !later_page || sheet_start || WriteSpool(obj, driver, "/definenup where {pop end end} if\n");
    case PSINJECT_ENDPAGESETUP: return WriteSpool(obj, driver, "/definenup where {begin nupimageshift end} if\n");
    case PSINJECT_SHOWPAGE: return WriteSpool(obj, driver, "/definenup where {currentdict exch begin begin} if\n");
    case PSINJECT_TRAILER: return WriteSpool(obj, driver, "/definenup where {pop end end} if\n");
    default: return true;
  }
}

bool WriteNupSheetEnd(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const OemPsPdev *pdev = PdevOf(obj);
  if (!pdev || OemPsNupFactor(pdev->nNupCode) == 1 || pdev->nPagesStarted <= 1 || !NupSheetStart(*pdev)) return true;
  return WriteSpool(obj, driver,
                    "/finalpage where {pop finalpage} if\n/definenup where {pop end end} if\n"
                    "/tabprocpost where {pop tabprocpost /tabprocpost {} store} if\r\n");
}

bool WriteNupSheetStart(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const OemPsPdev *pdev = PdevOf(obj);
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  if (!pdev || !b || OemPsNupFactor(pdev->nNupCode) == 1 || !NupSheetStart(*pdev)) return true;
  // "rate" is the page fit's; 1 where the driver scales the page itself.
  return WriteSpool(obj, driver, "/rate where {pop} {/rate 1 def} ifelse\n") &&
         WriteSpool(obj, driver, NupPageParameterText(Tables().model, *b, obj->pPublicDM, *pdev));
}

}  // namespace qv::ps
