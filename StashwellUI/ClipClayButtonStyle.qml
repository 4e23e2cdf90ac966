import QtQuick
import Tovren.Family

// The program's push button: the family's clay button as it is.
FamilyClayButtonStyle {
}
