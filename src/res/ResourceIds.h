// Resource and control ids shared by the resource script, the C++ code and
// the payload's resource script. Plain #defines: the resource compiler reads
// this file too.
#pragma once

// --- Payload archives and the wizard host's buttons ------------------------

#define IDR_FILESYS 107
#define IDR_LOCAL 115
#define IDR_SCREENSHOTS 116
#define IDR_SCRIPT 117

#define IDC_HOST_BACK 1006
#define IDC_HOST_NEXT 1007
#define IDC_HOST_CLOSE 1008
#define IDC_HOST_FINISH 1009

// --- Dialog templates, icon and page controls ------------------------------

// Dialog templates (RT_DIALOG). The copy page's template shares its number
// with the FILESYS resource; the two differ in type.
#define IDD_WIZARD_HOST 102
#define IDD_INFO_PAGE 105
#define IDD_PATH_PAGE 106
#define IDD_COPY_PAGE 107
#define IDD_FINISH_PAGE 108
#define IDD_LICENSE_PAGE 109
#define IDD_SUMMARY_PAGE 110
#define IDD_LANGUAGE_PAGE 177

// The program's icon group.
#define IDI_SETUP 180

// Language page.
#define IDC_LANGUAGE_LABEL 1085
#define IDC_LANGUAGE_COMBO 1087
#define IDC_LANGUAGE_PICTURE 1094

// Licence page.
#define IDC_LICENSE_ACCEPT 1035
#define IDC_LICENSE_DECLINE 1036
#define IDC_LICENSE_TEXT 1041

// Install information page.
#define IDC_INFO_TEXT1 1020
#define IDC_INFO_TEXT2 1021
#define IDC_INFO_CUSTOM 1089
#define IDC_INFO_EASY 1090

// Path and install type page. The folder edit's id is the one ShowPage
// reads when it checks the free space.
#define IDC_PATH_FOLDER 1000
#define IDC_PATH_BROWSE 1001
#define IDC_PATH_TEXT 1022
#define IDC_PATH_TYPE_COMBO 1097
#define IDC_PATH_TYPE_LABEL 1098
#define IDC_PATH_PICTURE 1096

// Summary page.
#define IDC_SUMMARY_LOCATION_LABEL 1000
#define IDC_SUMMARY_TYPE_LABEL 1062
#define IDC_SUMMARY_SPACE_LABEL 1064
#define IDC_SUMMARY_PRESSNEXT 1067
#define IDC_SUMMARY_SIZE 1068
#define IDC_SUMMARY_LOCATION 1069
#define IDC_SUMMARY_TYPE 1070
#define IDC_SUMMARY_INFO 1072

// Copy page.
#define IDC_COPY_PROGRESS 1013
#define IDC_COPY_TEXT 1018
#define IDC_COPY_PICTURE 1093

// Finish page.
#define IDC_FINISH_SHORTCUT 1014
#define IDC_FINISH_TEXT 1019
#define IDC_FINISH_README 1039
#define IDC_FINISH_STARTGAME 1040
#define IDC_FINISH_UNUSED 1042
#define IDC_FINISH_PICTURE 1095
