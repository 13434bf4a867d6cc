#ifndef EXT_WIN32_TEMPLATE_IDS_H
#define EXT_WIN32_TEMPLATE_IDS_H
/* Ids of dialog template 2000, plain macros so that the resource compiler reads them too. The
   C++ side checks them against the model's ControlId (dialog_view.h). */
#define IDD_TIRM_DIALOG 2000
#define IDC_STATIC_TEXT (-1)
#define IDC_TREE_ID 2000
#define IDC_CALIBRATE_ID 2001
#define IDC_SIN_U_ID 2005
#define IDC_SIN_HZ_ID 2006
#define IDC_STOP_ID 2007
#define IDC_OSC_W0_ID 2010
#define IDC_OSC_W1_ID 2011
#define IDC_OSC_UW_ID 2012
#define IDC_OSC_US_ID 2013
#define IDC_OSCILLOGRAMS_ID 2014
#define IDC_SIN_U_LABEL_ID 2015
#define IDC_SIN_HZ_LABEL_ID 2016
#define IDC_DC_U_ID 2017
#define IDC_DC_U_LABEL_ID 2018
/* Not in the template: the line of the calibration's step, made with the window below Stop. */
#define IDC_STEP_LINE_ID 2100
/* The tree's context menu: its one command, the erase (sent to the dialog as WM_COMMAND). */
#define IDM_TREE_ERASE_ID 2101
/* The modeless box that sums up a calibration (summary_box.h), and its controls. */
#define IDD_SUMMARY_BOX 2020
#define IDC_SUMMARY_ICON_ID 2021
#define IDC_SUMMARY_TEXT_ID 2022
#endif
