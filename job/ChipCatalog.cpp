#include "job/ChipCatalog.h"

#include <iterator>
#include <utility>

namespace kelvor::job {

namespace {

// clang-format off
enum GroupId : uint8_t {
    kGroupSi10xxRFMCUs,
    kGroupSi100xxx,
    kGroupSi101xxx,
    kGroupSi102xxxx,
    kGroupSi103xxxx,
    kGroupSi106xxxx,
    kGroupSi108xxxx,
    kGroupSiM3C1xxxChips,
    kGroupSiM3L1xxxChips,
    kGroupSiM3U1xxxChips,
    kGroupC8051F0xxxx,
    kGroupC8051F00xx,
    kGroupC8051F01xx,
    kGroupC8051F02xx,
    kGroupC8051F04xx,
    kGroupC8051F1xxxx,
    kGroupC8051F13xx,
    kGroupC8051F3xxxx,
    kGroupC8051F30xx,
    kGroupC8051F31xx,
    kGroupC8051F32xx,
    kGroupC8051F33xx,
    kGroupC8051F34xx,
    kGroupC8051F35xx,
    kGroupC8051F36xx,
    kGroupC8051F37xx,
    kGroupC8051F38xx,
    kGroupC8051F39xx,
    kGroupC8051F4xxxx,
    kGroupC8051F5xxxx,
    kGroupC8051F50xx,
    kGroupC8051F51xx,
    kGroupC8051F52xx,
    kGroupC8051F53xx,
    kGroupC8051F54xx,
    kGroupC8051F55xx,
    kGroupC8051F56xx,
    kGroupC8051F57xx,
    kGroupC8051F58xx,
    kGroupC8051F59xx,
    kGroupC8051F8xxxx,
    kGroupC8051F80xxx,
    kGroupC8051F81xxx,
    kGroupC8051F82xxx,
    kGroupC8051F83xxx,
    kGroupC8051F85xxx,
    kGroupC8051F86xxx,
    kGroupC8051F9xxxx,
    kGroupC8051F90xx,
    kGroupC8051F91xx,
    kGroupC8051F92xx,
    kGroupC8051F93xx,
    kGroupC8051F96xxx,
    kGroupC8051F97xx,
    kGroupC8051F98xx,
    kGroupC8051F99xx,
    kGroupCPTxxxSeries,
};

// Menu groups in menu order. A separator line stands before the groups that carry the mark.
constexpr ChipGroup kGroups[] = {
    {"Si10xx RF MCUs", kTopLevel, false},
    {"Si100xxx", kGroupSi10xxRFMCUs, false},
    {"Si101xxx", kGroupSi10xxRFMCUs, false},
    {"Si102xxxx", kGroupSi10xxRFMCUs, false},
    {"Si103xxxx", kGroupSi10xxRFMCUs, false},
    {"Si106xxxx", kGroupSi10xxRFMCUs, false},
    {"Si108xxxx", kGroupSi10xxRFMCUs, false},
    {"SiM3C1xxx Chips", kTopLevel, true},
    {"SiM3L1xxx Chips", kTopLevel, false},
    {"SiM3U1xxx Chips", kTopLevel, false},
    {"C8051F0xxxx", kTopLevel, true},
    {"C8051F00xx", kGroupC8051F0xxxx, false},
    {"C8051F01xx", kGroupC8051F0xxxx, false},
    {"C8051F02xx", kGroupC8051F0xxxx, false},
    {"C8051F04xx", kGroupC8051F0xxxx, false},
    {"C8051F1xxxx", kTopLevel, false},
    {"C8051F13xx", kGroupC8051F1xxxx, false},
    {"C8051F3xxxx", kTopLevel, false},
    {"C8051F30xx", kGroupC8051F3xxxx, false},
    {"C8051F31xx", kGroupC8051F3xxxx, false},
    {"C8051F32xx", kGroupC8051F3xxxx, false},
    {"C8051F33xx", kGroupC8051F3xxxx, false},
    {"C8051F34xx", kGroupC8051F3xxxx, false},
    {"C8051F35xx", kGroupC8051F3xxxx, false},
    {"C8051F36xx", kGroupC8051F3xxxx, false},
    {"C8051F37xx", kGroupC8051F3xxxx, false},
    {"C8051F38xx", kGroupC8051F3xxxx, false},
    {"C8051F39xx", kGroupC8051F3xxxx, false},
    {"C8051F4xxxx", kTopLevel, false},
    {"C8051F5xxxx", kTopLevel, false},
    {"C8051F50xx", kGroupC8051F5xxxx, false},
    {"C8051F51xx", kGroupC8051F5xxxx, false},
    {"C8051F52xx", kGroupC8051F5xxxx, false},
    {"C8051F53xx", kGroupC8051F5xxxx, false},
    {"C8051F54xx", kGroupC8051F5xxxx, false},
    {"C8051F55xx", kGroupC8051F5xxxx, false},
    {"C8051F56xx", kGroupC8051F5xxxx, false},
    {"C8051F57xx", kGroupC8051F5xxxx, false},
    {"C8051F58xx", kGroupC8051F5xxxx, false},
    {"C8051F59xx", kGroupC8051F5xxxx, false},
    {"C8051F8xxxx", kTopLevel, false},
    {"C8051F80xxx", kGroupC8051F8xxxx, false},
    {"C8051F81xxx", kGroupC8051F8xxxx, false},
    {"C8051F82xxx", kGroupC8051F8xxxx, false},
    {"C8051F83xxx", kGroupC8051F8xxxx, false},
    {"C8051F85xxx", kGroupC8051F8xxxx, false},
    {"C8051F86xxx", kGroupC8051F8xxxx, false},
    {"C8051F9xxxx", kTopLevel, false},
    {"C8051F90xx", kGroupC8051F9xxxx, false},
    {"C8051F91xx", kGroupC8051F9xxxx, false},
    {"C8051F92xx", kGroupC8051F9xxxx, false},
    {"C8051F93xx", kGroupC8051F9xxxx, false},
    {"C8051F96xxx", kGroupC8051F9xxxx, false},
    {"C8051F97xx", kGroupC8051F9xxxx, false},
    {"C8051F98xx", kGroupC8051F9xxxx, false},
    {"C8051F99xx", kGroupC8051F9xxxx, false},
    {"CPTxxx Series", kTopLevel, true},
};

// Every catalog entry in menu order: caption, group, FamilyCode, FlashSizeKB, ReservedPages,
// flags, and the CPT configuration area. ChipCode is 0 for every entry. The SiM3 rows hold
// the values SelectSiM3Entry derives from their captions.
constexpr ChipEntry kEntries[] = {
    {"Si4010xx", kTopLevel, 240, 8, 0, kEntrySi4010Mark},
    {"Si1000xx", kGroupSi100xxx, 0, 64, 4, 0},
    {"Si1001xx", kGroupSi100xxx, 0, 32, 0, 0},
    {"Si1002xx", kGroupSi100xxx, 0, 64, 4, 0},
    {"Si1003xx", kGroupSi100xxx, 0, 32, 0, 0},
    {"Si1004xx", kGroupSi100xxx, 0, 64, 4, 0},
    {"Si1005xx", kGroupSi100xxx, 0, 32, 0, 0},
    {"Si1010xx", kGroupSi101xxx, 0, 16, 0, 0},
    {"Si1011xx", kGroupSi101xxx, 0, 8, 0, 0},
    {"Si1012xx", kGroupSi101xxx, 0, 16, 0, 0},
    {"Si1013xx", kGroupSi101xxx, 0, 8, 0, 0},
    {"Si1014xx", kGroupSi101xxx, 0, 16, 0, 0},
    {"Si1015xx", kGroupSi101xxx, 0, 8, 0, 0},
    {"Si1020xx", kGroupSi102xxxx, 0, 128, 0, 0},
    {"Si1021xx", kGroupSi102xxxx, 0, 64, 0, 0},
    {"Si1022xx", kGroupSi102xxxx, 0, 32, 0, 0},
    {"Si1023xx", kGroupSi102xxxx, 0, 16, 0, 0},
    {"Si1024xx", kGroupSi102xxxx, 0, 128, 0, 0},
    {"Si1025xx", kGroupSi102xxxx, 0, 64, 0, 0},
    {"Si1026xx", kGroupSi102xxxx, 0, 32, 0, 0},
    {"Si1027xx", kGroupSi102xxxx, 0, 16, 0, 0},
    {"Si1030xx", kGroupSi103xxxx, 0, 128, 0, 0},
    {"Si1031xx", kGroupSi103xxxx, 0, 64, 0, 0},
    {"Si1032xx", kGroupSi103xxxx, 0, 32, 0, 0},
    {"Si1033xx", kGroupSi103xxxx, 0, 16, 0, 0},
    {"Si1034xx", kGroupSi103xxxx, 0, 128, 0, 0},
    {"Si1035xx", kGroupSi103xxxx, 0, 64, 0, 0},
    {"Si1036xx", kGroupSi103xxxx, 0, 32, 0, 0},
    {"Si1037xx", kGroupSi103xxxx, 0, 16, 0, 0},
    {"Si1060xx", kGroupSi106xxxx, 0, 64, 4, kEntryEditionReserved},
    {"Si1061xx", kGroupSi106xxxx, 0, 32, 4, kEntryEditionReserved},
    {"Si1062xx", kGroupSi106xxxx, 0, 64, 4, kEntryEditionReserved},
    {"Si1063xx", kGroupSi106xxxx, 0, 32, 0, 0},
    {"Si1064xx", kGroupSi106xxxx, 0, 64, 4, kEntryEditionReserved},
    {"Si1065xx", kGroupSi106xxxx, 0, 32, 0, 0},
    {"Si1080xx", kGroupSi108xxxx, 0, 16, 0, 0},
    {"Si1081xx", kGroupSi108xxxx, 0, 8, 0, 0},
    {"Si1082xx", kGroupSi108xxxx, 0, 16, 0, 0},
    {"Si1083xx", kGroupSi108xxxx, 0, 8, 0, 0},
    {"Si1084xx", kGroupSi108xxxx, 0, 16, 0, 0},
    {"Si1085xx", kGroupSi108xxxx, 0, 8, 0, 0},
    {"SiM3C167-B-Gx", kGroupSiM3C1xxxChips, 248, 256, 0, kEntrySiM3Rule},
    {"SiM3C166-B-Gx", kGroupSiM3C1xxxChips, 248, 256, 0, kEntrySiM3Rule},
    {"SiM3C164-B-Gx", kGroupSiM3C1xxxChips, 248, 256, 0, kEntrySiM3Rule},
    {"SiM3C157-B-Gx", kGroupSiM3C1xxxChips, 248, 128, 0, kEntrySiM3Rule},
    {"SiM3C156-B-Gx", kGroupSiM3C1xxxChips, 248, 128, 0, kEntrySiM3Rule},
    {"SiM3C154-B-Gx", kGroupSiM3C1xxxChips, 248, 128, 0, kEntrySiM3Rule},
    {"SiM3C146-B-Gx", kGroupSiM3C1xxxChips, 248, 64, 0, kEntrySiM3Rule},
    {"SiM3C144-B-Gx", kGroupSiM3C1xxxChips, 248, 64, 0, kEntrySiM3Rule},
    {"SiM3C136-B-Gx", kGroupSiM3C1xxxChips, 248, 32, 0, kEntrySiM3Rule},
    {"SiM3C134-B-Gx", kGroupSiM3C1xxxChips, 248, 32, 0, kEntrySiM3Rule},
    {"SiM3L167-C-Gx", kGroupSiM3L1xxxChips, 249, 256, 0, kEntrySiM3Rule},
    {"SiM3L166-C-Gx", kGroupSiM3L1xxxChips, 249, 256, 0, kEntrySiM3Rule},
    {"SiM3L164-C-Gx", kGroupSiM3L1xxxChips, 249, 256, 0, kEntrySiM3Rule},
    {"SiM3L156-C-Gx", kGroupSiM3L1xxxChips, 249, 128, 0, kEntrySiM3Rule},
    {"SiM3L154-C-Gx", kGroupSiM3L1xxxChips, 249, 128, 0, kEntrySiM3Rule},
    {"SiM3L146-C-Gx", kGroupSiM3L1xxxChips, 249, 64, 0, kEntrySiM3Rule},
    {"SiM3L144-C-Gx", kGroupSiM3L1xxxChips, 249, 64, 0, kEntrySiM3Rule},
    {"SiM3L136-C-Gx", kGroupSiM3L1xxxChips, 249, 32, 0, kEntrySiM3Rule},
    {"SiM3L134-C-Gx", kGroupSiM3L1xxxChips, 249, 32, 0, kEntrySiM3Rule},
    {"SiM3U167-B-Gx", kGroupSiM3U1xxxChips, 250, 256, 0, kEntrySiM3Rule},
    {"SiM3U166-B-Gx", kGroupSiM3U1xxxChips, 250, 256, 0, kEntrySiM3Rule},
    {"SiM3U164-B-Gx", kGroupSiM3U1xxxChips, 250, 256, 0, kEntrySiM3Rule},
    {"SiM3U157-B-Gx", kGroupSiM3U1xxxChips, 250, 128, 0, kEntrySiM3Rule},
    {"SiM3U156-B-Gx", kGroupSiM3U1xxxChips, 250, 128, 0, kEntrySiM3Rule},
    {"SiM3U154-B-Gx", kGroupSiM3U1xxxChips, 250, 128, 0, kEntrySiM3Rule},
    {"SiM3U146-B-Gx", kGroupSiM3U1xxxChips, 250, 64, 0, kEntrySiM3Rule},
    {"SiM3U144-B-Gx", kGroupSiM3U1xxxChips, 250, 64, 0, kEntrySiM3Rule},
    {"SiM3U136-B-Gx", kGroupSiM3U1xxxChips, 250, 32, 0, kEntrySiM3Rule},
    {"SiM3U134-B-Gx", kGroupSiM3U1xxxChips, 250, 32, 0, kEntrySiM3Rule},
    {"C8051F000", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F001", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F002", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F005", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F006", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F007", kGroupC8051F00xx, 16, 32, 2, 0},
    {"C8051F010", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F011", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F012", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F015", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F016", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F017", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F018", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F019", kGroupC8051F01xx, 16, 32, 2, 0},
    {"C8051F020", kGroupC8051F02xx, 16, 64, 2, 0},
    {"C8051F021", kGroupC8051F02xx, 16, 64, 2, 0},
    {"C8051F022", kGroupC8051F02xx, 16, 64, 2, 0},
    {"C8051F023", kGroupC8051F02xx, 16, 64, 2, 0},
    {"C8051F040", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F041", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F042", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F043", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F044", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F045", kGroupC8051F04xx, 21, 64, 2, 0},
    {"C8051F046", kGroupC8051F04xx, 21, 32, 0, 0},
    {"C8051F047", kGroupC8051F04xx, 21, 32, 0, 0},
    {"C8051F130", kGroupC8051F13xx, 32, 128, 4, 0},
    {"C8051F131", kGroupC8051F13xx, 32, 128, 4, 0},
    {"C8051F132", kGroupC8051F13xx, 32, 64, 0, 0},
    {"C8051F133", kGroupC8051F13xx, 32, 64, 0, 0},
    {"C8051F300-GM", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F300-GS", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F301-GM", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F301-GS", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F302-GM", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F302-GS", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F303-GM", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F303-GS", kGroupC8051F30xx, 64, 8, 2, 0},
    {"C8051F304-GM", kGroupC8051F30xx, 64, 4, 0, 0},
    {"C8051F304-GS", kGroupC8051F30xx, 64, 4, 0, 0},
    {"C8051F305-GM", kGroupC8051F30xx, 64, 2, 0, 0},
    {"C8051F305-GS", kGroupC8051F30xx, 64, 2, 0, 0},
    {"C8051F310x", kGroupC8051F31xx, 65, 16, 2, 0},
    {"C8051F311x", kGroupC8051F31xx, 65, 16, 2, 0},
    {"C8051F312x", kGroupC8051F31xx, 65, 8, 0, 0},
    {"C8051F313x", kGroupC8051F31xx, 65, 8, 0, 0},
    {"C8051F314x", kGroupC8051F31xx, 65, 8, 0, 0},
    {"C8051F315x", kGroupC8051F31xx, 65, 8, 0, 0},
    {"C8051F316-GM", kGroupC8051F31xx, 65, 16, 2, 0},
    {"C8051F317-GM", kGroupC8051F31xx, 65, 16, 2, 0},
    {"C8051F320-GQ", kGroupC8051F32xx, 65, 16, 2, 0},
    {"C8051F321-GM", kGroupC8051F32xx, 65, 16, 2, 0},
    {"C8051F326-GM", kGroupC8051F32xx, 65, 16, 2, 0},
    {"C8051F327-GM", kGroupC8051F32xx, 65, 16, 2, 0},
    {"C8051F330-GM", kGroupC8051F33xx, 69, 8, 2, 0},
    {"C8051F330D", kGroupC8051F33xx, 69, 8, 2, 0},
    {"C8051F331-GM", kGroupC8051F33xx, 69, 8, 2, 0},
    {"C8051F332-GM", kGroupC8051F33xx, 69, 4, 0, 0},
    {"C8051F333-GM", kGroupC8051F33xx, 69, 4, 0, 0},
    {"C8051F334-GM", kGroupC8051F33xx, 69, 2, 0, 0},
    {"C8051F335-GM", kGroupC8051F33xx, 69, 2, 0, 0},
    {"C8051F336-GM", kGroupC8051F33xx, 69, 16, 2, 0},
    {"C8051F337-GM", kGroupC8051F33xx, 69, 16, 2, 0},
    {"C8051F338-GM", kGroupC8051F33xx, 69, 16, 2, 0},
    {"C8051F339-GM", kGroupC8051F33xx, 69, 16, 2, 0},
    {"C8051F340-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F341-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F342-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F342-GM", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F343-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F343-GM", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F344-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F345-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F346-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F346-GM", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F347-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F347-GM", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F348-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F349-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F34A-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F34A-GM", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F34B-GQ", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F34B-GM", kGroupC8051F34xx, 71, 32, 0, 0},
    {"C8051F34C-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F34D-GQ", kGroupC8051F34xx, 71, 64, 4, 0},
    {"C8051F350-GQ", kGroupC8051F35xx, 73, 8, 2, 0},
    {"C8051F351-GM", kGroupC8051F35xx, 73, 8, 2, 0},
    {"C8051F352-GQ", kGroupC8051F35xx, 73, 8, 2, 0},
    {"C8051F353-GM", kGroupC8051F35xx, 73, 8, 2, 0},
    {"C8051F360xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F361xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F362xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F363xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F364xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F365xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F366xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F367xx", kGroupC8051F36xx, 74, 32, 4, 0},
    {"C8051F368xx", kGroupC8051F36xx, 74, 16, 0, 0},
    {"C8051F369xx", kGroupC8051F36xx, 74, 16, 0, 0},
    {"C8051F370-A-GM", kGroupC8051F37xx, 75, 16, 0, 0},
    {"C8051F371-A-GM", kGroupC8051F37xx, 75, 16, 0, 0},
    {"C8051F374-A-GM", kGroupC8051F37xx, 75, 16, 0, 0},
    {"C8051F375-A-GM", kGroupC8051F37xx, 75, 16, 0, 0},
    {"C8051F380-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F381-GM", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F381-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F382-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F383-GM", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F383-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F384-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F385-GM", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F385-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F386-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F387-GM", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F387-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F388-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F389-GM", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F389-GQ", kGroupC8051F38xx, 76, 64, 4, 0},
    {"C8051F38A-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F38B-GM", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F38B-GQ", kGroupC8051F38xx, 76, 32, 0, 0},
    {"C8051F38C-GQ", kGroupC8051F38xx, 76, 16, 0, 0},
    {"C8051F390-A-GM", kGroupC8051F39xx, 77, 16, 0, 0},
    {"C8051F391-A-GM", kGroupC8051F39xx, 77, 16, 0, 0},
    {"C8051F392-A-GM", kGroupC8051F39xx, 77, 16, 0, 0},
    {"C8051F393-A-GM", kGroupC8051F39xx, 77, 16, 0, 0},
    {"C8051F394-A-GM", kGroupC8051F39xx, 77, 8, 0, 0},
    {"C8051F395-A-GM", kGroupC8051F39xx, 77, 8, 0, 0},
    {"C8051F396-A-GM", kGroupC8051F39xx, 77, 8, 0, 0},
    {"C8051F397-A-GM", kGroupC8051F39xx, 77, 8, 0, 0},
    {"C8051F398-A-GM", kGroupC8051F39xx, 77, 4, 0, 0},
    {"C8051F399-A-GM", kGroupC8051F39xx, 77, 4, 0, 0},
    {"C8051F410-GQ", kGroupC8051F4xxxx, 80, 32, 2, 0},
    {"C8051F411-GM", kGroupC8051F4xxxx, 80, 32, 2, 0},
    {"C8051F412-GQ", kGroupC8051F4xxxx, 80, 16, 0, 0},
    {"C8051F413-GM", kGroupC8051F4xxxx, 80, 16, 0, 0},
    {"C8051F500-IQ", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F500-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F501-IQ", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F501-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F502-IQ", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F502-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F503-IQ", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F503-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F504-IQ", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F504-IM", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F505-IQ", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F505-IM", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F506-IQ", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F506-IM", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F507-IQ", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F507-IM", kGroupC8051F50xx, 96, 32, 0, 0},
    {"C8051F508-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F509-IM", kGroupC8051F50xx, 96, 64, 4, 0},
    {"C8051F510-IM", kGroupC8051F51xx, 96, 32, 0, 0},
    {"C8051F511-IM", kGroupC8051F51xx, 96, 32, 0, 0},
    {"C8051F520x-IM", kGroupC8051F52xx, 96, 8, 2, 0},
    {"C8051F521x-IM", kGroupC8051F52xx, 96, 8, 2, 0},
    {"C8051F523x-IM", kGroupC8051F52xx, 96, 4, 0, 0},
    {"C8051F524x-IM", kGroupC8051F52xx, 96, 4, 0, 0},
    {"C8051F526x-IM", kGroupC8051F52xx, 96, 2, 0, 0},
    {"C8051F527x-IM", kGroupC8051F52xx, 96, 2, 0, 0},
    {"C8051F530x-IM", kGroupC8051F53xx, 96, 8, 2, 0},
    {"C8051F530x-IT", kGroupC8051F53xx, 96, 8, 2, 0},
    {"C8051F531x-IM", kGroupC8051F53xx, 96, 8, 2, 0},
    {"C8051F531x-IT", kGroupC8051F53xx, 96, 8, 2, 0},
    {"C8051F533x-IM", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F533x-IT", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F534x-IM", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F534x-IT", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F536x-IM", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F536x-IT", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F537x-IM", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F537x-IT", kGroupC8051F53xx, 96, 4, 0, 0},
    {"C8051F540-IQ", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F540-IM", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F541-IQ", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F541-IM", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F542-IM", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F543-IM", kGroupC8051F54xx, 101, 16, 4, 0},
    {"C8051F544-IQ", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F544-IM", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F545-IQ", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F545-IM", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F546-IM", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F547-IM", kGroupC8051F54xx, 101, 8, 0, 0},
    {"C8051F550-IM", kGroupC8051F55xx, 103, 32, 4, 0},
    {"C8051F551-IM", kGroupC8051F55xx, 103, 32, 4, 0},
    {"C8051F552-IM", kGroupC8051F55xx, 103, 32, 4, 0},
    {"C8051F553-IM", kGroupC8051F55xx, 103, 32, 4, 0},
    {"C8051F554-IM", kGroupC8051F55xx, 103, 16, 0, 0},
    {"C8051F555-IM", kGroupC8051F55xx, 103, 16, 0, 0},
    {"C8051F556-IM", kGroupC8051F55xx, 103, 16, 0, 0},
    {"C8051F557-IM", kGroupC8051F55xx, 103, 16, 0, 0},
    {"C8051F560-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F560-IQ", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F561-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F561-IQ", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F562-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F562-IQ", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F563-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F563-IQ", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F564-IM", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F564-IQ", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F565-IM", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F565-IQ", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F566-IM", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F566-IQ", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F567-IM", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F567-IQ", kGroupC8051F56xx, 107, 16, 0, 0},
    {"C8051F568-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F569-IM", kGroupC8051F56xx, 107, 32, 4, 0},
    {"C8051F570-IM", kGroupC8051F57xx, 107, 32, 4, 0},
    {"C8051F571-IM", kGroupC8051F57xx, 107, 32, 4, 0},
    {"C8051F572-IM", kGroupC8051F57xx, 107, 16, 0, 0},
    {"C8051F573-IM", kGroupC8051F57xx, 107, 16, 0, 0},
    {"C8051F574-IM", kGroupC8051F57xx, 107, 16, 0, 0},
    {"C8051F575-IM", kGroupC8051F57xx, 107, 16, 0, 0},
    {"C8051F580-IQ", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F580-IM", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F581-IQ", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F581-IM", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F582-IQ", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F582-IM", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F583-IQ", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F583-IM", kGroupC8051F58xx, 109, 128, 4, 0},
    {"C8051F584-IQ", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F584-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F585-IQ", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F585-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F586-IQ", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F586-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F587-IQ", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F587-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F588-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F589-IM", kGroupC8051F58xx, 109, 96, 0, 0},
    {"C8051F590-IM", kGroupC8051F59xx, 109, 96, 0, 0},
    {"C8051F591-IM", kGroupC8051F59xx, 109, 96, 0, 0},
    {"C8051F80x-XX", kGroupC8051F80xxx, 112, 16, 0, 0},
    {"C8051F810-XX", kGroupC8051F81xxx, 112, 16, 0, 0},
    {"C8051F811-XX", kGroupC8051F81xxx, 112, 16, 0, 0},
    {"C8051F812-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F813-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F814-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F815-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F816-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F817-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F818-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F819-XX", kGroupC8051F81xxx, 112, 8, 0, 0},
    {"C8051F82x-XX", kGroupC8051F82xxx, 112, 8, 0, 0},
    {"C8051F83x-XX", kGroupC8051F83xxx, 112, 8, 0, 0},
    {"C8051F850-XX", kGroupC8051F85xxx, 112, 8, 0, 0},
    {"C8051F851-XX", kGroupC8051F85xxx, 112, 4, 0, 0},
    {"C8051F852-XX", kGroupC8051F85xxx, 112, 2, 0, 0},
    {"C8051F853-XX", kGroupC8051F85xxx, 112, 8, 0, 0},
    {"C8051F854-XX", kGroupC8051F85xxx, 112, 4, 0, 0},
    {"C8051F855-XX", kGroupC8051F85xxx, 112, 2, 0, 0},
    {"C8051F860-XX", kGroupC8051F86xxx, 112, 8, 0, 0},
    {"C8051F861-XX", kGroupC8051F86xxx, 112, 4, 0, 0},
    {"C8051F862-XX", kGroupC8051F86xxx, 112, 2, 0, 0},
    {"C8051F863-XX", kGroupC8051F86xxx, 112, 8, 0, 0},
    {"C8051F864-XX", kGroupC8051F86xxx, 112, 4, 0, 0},
    {"C8051F865-XX", kGroupC8051F86xxx, 112, 2, 0, 0},
    {"C8051F901-GD", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F901-GU", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F901-GM", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F902-GD", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F902-GU", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F902-GM", kGroupC8051F90xx, 128, 8, 0, 0},
    {"C8051F911-GD", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F911-GU", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F911-GM", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F912-GD", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F912-GU", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F912-GM", kGroupC8051F91xx, 128, 16, 4, 0},
    {"C8051F920-GM", kGroupC8051F92xx, 131, 32, 0, 0},
    {"C8051F920-GQ", kGroupC8051F92xx, 131, 32, 0, 0},
    {"C8051F921-GM", kGroupC8051F92xx, 131, 32, 0, 0},
    {"C8051F930-GQ", kGroupC8051F93xx, 131, 64, 4, 0},
    {"C8051F930-GM", kGroupC8051F93xx, 131, 64, 4, 0},
    {"C8051F931-GM", kGroupC8051F93xx, 131, 64, 4, 0},
    {"C8051F960-A-GM", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F960-A-GQ", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F961-A-GM", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F962-A-GM", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F962-A-GQ", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F963-A-GM", kGroupC8051F96xxx, 133, 128, 0, 0},
    {"C8051F964-A-GM", kGroupC8051F96xxx, 133, 64, 0, 0},
    {"C8051F964-A-GQ", kGroupC8051F96xxx, 133, 64, 0, 0},
    {"C8051F965-A-GM", kGroupC8051F96xxx, 133, 64, 0, 0},
    {"C8051F966-A-GM", kGroupC8051F96xxx, 133, 32, 0, 0},
    {"C8051F966-A-GQ", kGroupC8051F96xxx, 133, 32, 0, 0},
    {"C8051F967-A-GM", kGroupC8051F96xxx, 133, 32, 0, 0},
    {"C8051F968-A-GM", kGroupC8051F96xxx, 133, 16, 0, 0},
    {"C8051F968-A-GQ", kGroupC8051F96xxx, 133, 16, 0, 0},
    {"C8051F969-A-GM", kGroupC8051F96xxx, 133, 16, 0, 0},
    {"C8051F970-A-GM", kGroupC8051F97xx, 134, 32, 0, 0},
    {"C8051F971-A-GM", kGroupC8051F97xx, 134, 32, 0, 0},
    {"C8051F972-A-GM", kGroupC8051F97xx, 134, 32, 0, 0},
    {"C8051F973-A-GM", kGroupC8051F97xx, 134, 16, 0, 0},
    {"C8051F974-A-GM", kGroupC8051F97xx, 134, 16, 0, 0},
    {"C8051F975-A-GM", kGroupC8051F97xx, 134, 16, 0, 0},
    {"C8051F980-GM", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F981-GM", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F982-GM", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F983-GM", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F985-GM", kGroupC8051F98xx, 135, 2, 0, 0},
    {"C8051F986-GM", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F986-GU", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F987-GM", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F987-GU", kGroupC8051F98xx, 135, 8, 0, 0},
    {"C8051F988-GM", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F988-GU", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F989-GM", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F989-GU", kGroupC8051F98xx, 135, 4, 0, 0},
    {"C8051F990-GM", kGroupC8051F99xx, 135, 8, 0, 0},
    {"C8051F991-GM", kGroupC8051F99xx, 135, 8, 0, 0},
    {"C8051F996-GM", kGroupC8051F99xx, 135, 8, 0, 0},
    {"C8051F996-GU", kGroupC8051F99xx, 135, 8, 0, 0},
    {"C8051F997-GM", kGroupC8051F99xx, 135, 8, 0, 0},
    {"C8051F997-GU", kGroupC8051F99xx, 135, 8, 0, 0},
    {"CPT112S-A02-GM", kGroupCPTxxxSeries, 224, 1, 0, kEntryConfigArea, kCptConfigAreaStart, kCptConfigAreaEnd},
    {"CPT112S-A02-GU", kGroupCPTxxxSeries, 224, 1, 0, kEntryConfigArea, kCptConfigAreaStart, kCptConfigAreaEnd},
    {"CPT007B-A02-GM", kGroupCPTxxxSeries, 224, 1, 0, kEntryConfigArea, kCptConfigAreaStart, kCptConfigAreaEnd},
    {"CPT007B-A02-GU", kGroupCPTxxxSeries, 224, 1, 0, kEntryConfigArea, kCptConfigAreaStart, kCptConfigAreaEnd},
    {"CPT212B-A01-GM", kGroupCPTxxxSeries, 224, 1, 0, kEntryConfigArea, kCptConfigAreaStart, kCptConfigAreaEnd},
};
// clang-format on

static_assert(std::size(kEntries) == kChipEntryCount);
static_assert(std::size(kGroups) == kChipGroupCount);

// Walks the catalog in menu order and hands each menu item to emit: a group item opens each
// group when its first entry comes, after its separator if it carries one.
template <typename Emit>
constexpr void WalkMenu(Emit&& emit) {
    std::array<uint8_t, 2> open{kTopLevel, kTopLevel};
    uint8_t openDepth = 0;
    for (uint16_t i = 0; i < std::size(kEntries); ++i) {
        std::array<uint8_t, 2> chain{kTopLevel, kTopLevel};
        uint8_t depth = 0;
        for (uint8_t g = kEntries[i].Group; g != kTopLevel; g = kGroups[g].Parent) ++depth;
        uint8_t level = depth;
        for (uint8_t g = kEntries[i].Group; g != kTopLevel; g = kGroups[g].Parent) {
            chain[--level] = g;
        }
        uint8_t same = 0;
        while (same < openDepth && same < depth && open[same] == chain[same]) ++same;
        for (uint8_t d = same; d < depth; ++d) {
            if (kGroups[chain[d]].SeparatorBefore)
                emit(ChipMenuItem{ChipMenuItemKind::Separator, d, 0});
            emit(ChipMenuItem{ChipMenuItemKind::Group, d, chain[d]});
            open[d] = chain[d];
        }
        openDepth = depth;
        emit(ChipMenuItem{ChipMenuItemKind::Entry, depth, i});
    }
}

constexpr size_t kMenuItemCount = [] {
    size_t n = 0;
    WalkMenu([&n](ChipMenuItem) { ++n; });
    return n;
}();

constexpr std::array<ChipMenuItem, kMenuItemCount> kMenu = [] {
    std::array<ChipMenuItem, kMenuItemCount> items{};
    size_t n = 0;
    WalkMenu([&](ChipMenuItem item) { items[n++] = item; });
    return items;
}();

// Each group's rows must stand together, or the menu would show the group twice.
constexpr size_t kMenuGroupItems = [] {
    size_t n = 0;
    for (const ChipMenuItem& item : kMenu) n += item.Kind == ChipMenuItemKind::Group ? 1 : 0;
    return n;
}();
static_assert(kMenuGroupItems == kChipGroupCount);

}  // namespace

std::span<const ChipEntry> ChipEntries() {
    return kEntries;
}

std::span<const ChipGroup> ChipGroups() {
    return kGroups;
}

const ChipEntry* FindChipEntry(std::string_view caption) {
    for (const ChipEntry& entry : kEntries) {
        if (entry.Caption == caption) return &entry;
    }
    return nullptr;
}

ChipGroupPath GroupPathOf(const ChipEntry& entry) {
    ChipGroupPath path;
    // Collected innermost first, then turned round.
    for (uint8_t g = entry.Group; g < std::size(kGroups) && path.Depth < path.Names.size();
         g = kGroups[g].Parent) {
        path.Names[path.Depth++] = kGroups[g].Caption;
    }
    if (path.Depth == 2) std::swap(path.Names[0], path.Names[1]);
    return path;
}

std::span<const ChipMenuItem> ChipMenuItems() {
    return kMenu;
}

std::string_view CaptionOf(const ChipMenuItem& item) {
    switch (item.Kind) {
        case ChipMenuItemKind::Entry:
            return item.Index < std::size(kEntries) ? kEntries[item.Index].Caption
                                                    : std::string_view{};
        case ChipMenuItemKind::Group:
            return item.Index < std::size(kGroups) ? kGroups[item.Index].Caption
                                                   : std::string_view{};
        case ChipMenuItemKind::Separator:
            break;
    }
    return {};
}

void SelectChipEntry(JobSettings& job, const ChipEntry& entry,
                     const editions::CatalogTexts& edition) {
    if (entry.Flags & kEntrySiM3Rule) {
        SelectSiM3Entry(job, entry.Caption);
        return;
    }
    job.FlashSizeKB = entry.FlashSizeKB;
    job.ReservedPages =
        (entry.Flags & kEntryEditionReserved) ? edition.Si106xReservedPages : entry.ReservedPages;
    job.FamilyCode = entry.FamilyCode;
    job.ChipCode = 0;
    if (entry.Flags & kEntryConfigArea) {
        job.ConfigAreaStart = entry.ConfigAreaStart;
        job.ConfigAreaEnd = entry.ConfigAreaEnd;
    }
    if (entry.Flags & kEntrySi4010Mark) job.Si4010Mark = kSi4010MarkChosen;
}

void SelectSiM3Entry(JobSettings& job, std::string_view caption) {
    // A caption too short to hold a character reads as "any other character".
    const char series = caption.size() > 4 ? caption[4] : '\0';
    const char size = caption.size() > 6 ? caption[6] : '\0';

    job.FamilyCode = series == 'C' ? kFamilySiM3C : series == 'L' ? kFamilySiM3L : kFamilySiM3U;
    job.ChipCode = 0;
    job.ReservedPages = 0;
    switch (size) {
        case '2':
            job.FlashSizeKB = 16;
            break;
        case '3':
            job.FlashSizeKB = 32;
            break;
        case '4':
            job.FlashSizeKB = 64;
            break;
        case '5':
            job.FlashSizeKB = 128;
            break;
        case '6':
            job.FlashSizeKB = 256;
            break;
        case '7':
            job.FlashSizeKB = 512;
            break;
        default:
            job.FlashSizeKB = 1024;
            break;
    }
}

}  // namespace kelvor::job
