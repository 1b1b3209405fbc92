// The client character transformation the program installs on every
// database it opens: text typed in Windows (ISO 8859-1 as the core names
// it) into the PC's code page 437, in which the databases keep their text,
// so that typed words are looked for as the databases' own words were.
#pragma once

inline constexpr char kWindowsToPcTransformation[] =
    "[20]0:08-,0B:0C-,0E:1A-,1C:1F-,7F-,80:81-,8D:90-,9D:9E-,82=2C,83=9F,88=5E,8A=53,8B=3C,"
    "8C=4F45,91:92>27,93:94>22,95=F9,96:97>2D,98=7E,9A=73,9B=3E,9C=6F65,9F=59,A0=20,A1=AD,"
    "A2=9B,A3=9C,A5=9D,A6=7C,AB=3C,AC=AA,AD=2E,B0=F8,B1=F1,B2=FD,B4=27,BB=3E,BC=AC,BD=AB,"
    "BF=A8,C0:C3>41,C4:C5=8E,C6=92,C7=80,C8=45,C9=90,CA:CB>45,CC:CF>49,D0=44,D1=A5,D2:D5>4F,"
    "D6=99,D8=4F,D9:DB>55,DC=9A,DD=59,DE=50,DF=E1,E0=85,E1=A0,E2=83,E3=61,E4=84,E5=86,E6=91,"
    "E7=87,E8=8A,E9=82,EA:EB=88,EC=8D,ED=A1,EE=8C,EF=8B,F0=64,F1=A4,F2=95,F3=A2,F4=93,F5=6F,"
    "F6=94,F7=F6,F8=6F,F9=97,FA=A3,FB=96,FC=81,FD=79,FE=70,FF=98[0A,0D,20]";
