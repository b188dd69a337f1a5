// The statements of tbl_nesyncstate, installed beside the library.
#include "DaoCatalogue.h"

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/syncroll.xml"));
}
