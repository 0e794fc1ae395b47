#include "media_columns.h"

namespace {

constexpr MediaColumn kColumns[] = {{u"Tray", "MediaTypeList_Tray"},     {u"Size", "MediaTypeList_Size"},
                                    {u"Orientation", "MediaTypeList_Orient"}, {u"Type", "MediaTypeList_Type"},
                                    {u"Weight", "MediaTypeList_Weight"}, {u"Color", "MediaTypeList_Color"},
                                    {u"Hole", "MediaTypeList_Hole"},     {nullptr, nullptr}};

}  // namespace

const MediaColumn *MediaColumns() { return kColumns; }

bool IsMediaPropertyShown(const ModelInfo *m, std::string_view key) {
  if (!m) return false;
  if (key == "MediaTypeList_Size" || key == "MediaTypeList_Orient") return false;
  const bool weight = key == "MediaTypeList_Weight", colour = key == "MediaTypeList_Color",
             hole = key == "MediaTypeList_Hole";
  if ((weight && !m->MediaWeight) || (colour && !m->MediaColor) || (hole && !m->MediaPrePunched)) return false;
  switch (m->Dlg_MediaType) {
    case 1: return true;
    case 2: return !weight;
    case 3: return !weight && !colour && !hole;
    default: return false;
  }
}
