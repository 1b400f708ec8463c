CopravoForm 1
# The Copravo window. Positions and sizes are twips (15 to a pixel) relative to the
# container; the pictures are the files in icons/ beside this form.
begin form frmCopy
    Caption          String   "Copravo V1.0"
    BackColor        Color    &H00E0E0E0&
    ClientWidth      Long     6075
    ClientHeight     Long     5055
    Font             Font     "MS Sans Serif" 8.25 400 0
    Icon             Picture  file "icons/copravo.ico"
end
begin Facetra.command cmdFrom
    @class           {57255C93-66A7-4F05-B8ED-0747EEE7AED8}
    @rect            120 120 975 855
    @tab             2
    _extentx         Long     1720
    _extenty         Long     1508
    蓝色框              Long     0
    虚线框              Long     0
    caption          String   "源文件"
    风格               Long     2
    图                Long     2
    icon             Picture  file "icons/from.ico"
    font             Font     "MS Sans Serif" 8.25 400 0
    fontname         String   "MS Sans Serif"
    fontsize         Single   8.25
end
begin Facetra.command cmdTo
    @class           {57255C93-66A7-4F05-B8ED-0747EEE7AED8}
    @rect            1080 120 975 855
    @tab             3
    _extentx         Long     1720
    _extenty         Long     1508
    蓝色框              Long     0
    虚线框              Long     0
    caption          String   "复制到"
    风格               Long     2
    图                Long     2
    icon             Picture  file "icons/to.ico"
    font             Font     "MS Sans Serif" 8.25 400 0
    fontname         String   "MS Sans Serif"
    fontsize         Single   8.25
end
begin Facetra.command cmdCopy
    @class           {57255C93-66A7-4F05-B8ED-0747EEE7AED8}
    @rect            2040 120 975 855
    @tab             1
    _extentx         Long     1720
    _extenty         Long     1508
    蓝色框              Long     0
    虚线框              Long     0
    caption          String   "复制"
    风格               Long     2
    图                Long     2
    icon             Picture  file "icons/copy.ico"
    font             Font     "MS Sans Serif" 8.25 400 0
    fontname         String   "MS Sans Serif"
    fontsize         Single   8.25
end
begin Facetra.command cmdStop
    @class           {57255C93-66A7-4F05-B8ED-0747EEE7AED8}
    @rect            3000 120 975 855
    @tab             0
    _extentx         Long     1720
    _extenty         Long     1508
    蓝色框              Long     0
    虚线框              Long     0
    caption          String   "停止"
    风格               Long     2
    图                Long     2
    icon             Picture  file "icons/stop.ico"
    font             Font     "MS Sans Serif" 8.25 400 0
    fontname         String   "MS Sans Serif"
    fontsize         Single   8.25
end
begin Facetra.command command2
    @class           {57255C93-66A7-4F05-B8ED-0747EEE7AED8}
    @rect            3960 120 975 855
    @tab             20
    _extentx         Long     1720
    _extenty         Long     1508
    蓝色框              Long     0
    虚线框              Long     0
    caption          String   "帮助"
    风格               Long     2
    图                Long     2
    icon             Picture  file "icons/help.ico"
    font             Font     "MS Sans Serif" 8.25 400 0
    fontname         String   "MS Sans Serif"
    fontsize         Single   8.25
end
begin frame Frame1
    @rect            120 1080 5775 615
    @tab             4
    Caption          String   "设置"
    BackColor        Color    &H00E0E0E0&
end
begin checkbox chkFillData
    @container       Frame1
    @rect            240 240 5175 345
    @tab             6
    Caption          String   "自动越过受损的数据块"
    Value            Integer  1
    BackColor        Color    &H00E0E0E0&
end
begin textbox TextStart
    @container       Frame1
    @rect            600 720 1410 300
    @tab             5
    Text             String   "-1"
    Visible          Boolean  False
end
begin label Label3
    @container       Frame1
    @rect            240 840 3150 180
    @tab             7
    Caption          String   "From                  KB Start Copy"
    AutoSize         Boolean  True
    BackStyle        Integer  0
    Visible          Boolean  False
end
begin frame Frame2
    @rect            120 1800 5775 1215
    @tab             8
    Caption          String   "文件信息"
    BackColor        Color    &H00E0E0E0&
end
begin label Label1
    @container       Frame2
    @rect            120 360 540 180
    @tab             12
    Caption          String   "源文件"
    AutoSize         Boolean  True
    BackStyle        Integer  1
    BackColor        Color    &H00E0E0E0&
end
begin textbox textFrom
    @container       Frame2
    @rect            1560 240 4020 375
    @tab             10
    Text             String   ""
end
begin label Label2
    @container       Frame2
    @rect            120 840 540 180
    @tab             11
    Caption          String   "复制到"
    AutoSize         Boolean  True
    BackStyle        Integer  1
    BackColor        Color    &H00E0E0E0&
end
begin textbox textTo
    @container       Frame2
    @rect            1560 720 4005 345
    @tab             9
    Text             String   ""
end
begin frame Frame3
    @rect            120 3120 5775 1815
    @tab             13
    Caption          String   "复制信息"
    BackColor        Color    &H00E0E0E0&
end
begin label lblTotal
    @container       Frame3
    @rect            240 360 5415 180
    @tab             18
    Caption          String   "总计"
    BackStyle        Integer  0
end
begin label lblInfo
    @container       Frame3
    @rect            240 600 5415 180
    @tab             19
    Caption          String   "状态"
    BackStyle        Integer  0
end
begin label lblSpeed
    @container       Frame3
    @rect            240 840 5415 180
    @tab             17
    Caption          String   "速度"
    BackStyle        Integer  0
end
begin label lblBlank
    @container       Frame3
    @rect            240 1080 5415 180
    @tab             16
    Caption          String   "受损数据"
    BackStyle        Integer  0
end
begin picturebox picStatus
    @container       Frame3
    @rect            240 1320 180 225
    @tab             14
    BackColor        Color    &H80000005&
    ForeColor        Color    &H80000008&
end
begin progressbar myProc
    @container       Frame3
    @rect            480 1320 5025 360
    @tab             15
    Min              Single   0
    Max              Single   100
    Value            Single   0
end
begin commondialog dlgFile
end
