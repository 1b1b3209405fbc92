// The keyword dictionary of the server protocol.
//
// Every keyword travels as a pair of two consecutive NUL-terminated texts, the
// short form and then the long form ("DH\0DBHANDLE"). Short forms have two
// letters, or two letters after the prefix "VX$" ("VX$TY" with the long form
// DATABASETYPE); short forms are not unique ("DT" is both DBDETAIL and
// DETAILS), long forms are unique once the "VX$" pairs are told apart (their
// constants carry VX_). Requests are written with the long form (a "VX$"
// pair as "VX$" and the long form), or with the short form while the short-
// keyword flag of the request builder is set.
#pragma once

// A keyword pair: the short form, a NUL, the long form (and its NUL).
using KRSKeyword = const char*;

// The array holds both texts and two NULs, so sizeof KW_ABSREC is 10 (2 + 1 + 6 + 1) while strlen
// gives 2, the length of the short form. The long form starts at the text plus strlen plus 1, here
// offset 3. Once the array has decayed to a KRSKeyword the total size is lost, so this walk over
// the first NUL is the way to the second text. A copy made with strcpy or a std::string built from
// the pointer would keep only "AR".
inline constexpr char KW_ABSREC[] = "AR\0ABSREC";
inline constexpr char KW_ABSTRACT[] = "AB\0ABSTRACT";
inline constexpr char KW_ALPHA[] = "AL\0ALPHA";
// This stands after ALPHA although ALLOWMULTI sorts before it. The constants are only roughly
// alphabetical, so a binary search by long form over the table would miss entries.
inline constexpr char KW_ALLOWMULTI[] = "AM\0ALLOWMULTI";
inline constexpr char KW_ATTRIBUTENAME[] = "AN\0ATTRIBUTENAME";
// "\0" is an octal escape, which takes up to three octal digits. It ends after one digit here
// because the long form starts with a letter. A long form starting with 0 to 7 would be swallowed
// into the escape and the separator lost; such a text would have to be split into two adjacent
// literals.
inline constexpr char KW_ATVALUES[] = "AV\0ATVALUES";
inline constexpr char KW_AVHANDLE[] = "AH\0AVHANDLE";
inline constexpr char KW_BEFORE[] = "BF\0BEFORE";
inline constexpr char KW_BROADENED[] = "BR\0BROADENED";
inline constexpr char KW_BUILDDATE[] = "BD\0BUILDDATE";
inline constexpr char KW_BUILDPARTIALS[] = "BP\0BUILDPARTIALS";
inline constexpr char KW_CANDOWNLOAD[] = "CD\0CANDOWNLOAD";
inline constexpr char KW_CANPRINT[] = "CP\0CANPRINT";
// CANSORT and CASESENS share "CS", so a received "CS" can only be resolved from the place where it
// is expected, not by looking it up in the table. A first-match search would return CANSORT both
// times.
inline constexpr char KW_CANSORT[] = "CS\0CANSORT";
inline constexpr char KW_CASESENS[] = "CS\0CASESENS";
inline constexpr char KW_CHARSET[] = "CH\0CHARSET";
inline constexpr char KW_CHECKIP[] = "CH\0CHECKIP";
inline constexpr char KW_COLLATE[] = "CO\0COLLATE";
inline constexpr char KW_COMMONWORDS[] = "CW\0COMMONWORDS";
inline constexpr char KW_COPYRIGHT[] = "CR\0COPYRIGHT";
// The short form is "PC", not the first letters of the long form, and PERCENT uses "PC" too. Short
// forms cannot be computed from long forms; they have to be read from the pair.
inline constexpr char KW_COSTPCHAR[] = "PC\0COSTPCHAR";
inline constexpr char KW_COUNT[] = "CT\0COUNT";
inline constexpr char KW_DATA[] = "DA\0DATA";
inline constexpr char KW_DATATYPE[] = "DY\0DATATYPE";
inline constexpr char KW_DATESCOVERED[] = "DC\0DATESCOVERED";
inline constexpr char KW_DBDETAIL[] = "DT\0DBDETAIL";
inline constexpr char KW_DBHANDLE[] = "DH\0DBHANDLE";
inline constexpr char KW_DBID[] = "DI\0DBID";
inline constexpr char KW_DBNAME[] = "DN\0DBNAME";
inline constexpr char KW_DBSETID[] = "DS\0DBSETID";
inline constexpr char KW_DDPERR[] = "DP\0DDPERR";
inline constexpr char KW_DETAILS[] = "DT\0DETAILS";
inline constexpr char KW_DIRECTION[] = "DC\0DIRECTION";
inline constexpr char KW_DISPLAY[] = "DI\0DISPLAY";
inline constexpr char KW_DNLOADDFLT[] = "DD\0DNLOADDFLT";
// Filed among the D names because of its short form "DV", another place where the order does not
// follow the long forms.
inline constexpr char KW_KRTVERSION[] = "DV\0KRTVERSION";
inline constexpr char KW_ELEMENTS[] = "EL\0ELEMENTS";
inline constexpr char KW_ENGLISHABBREV[] = "EA\0ENGLISHABBREV";
inline constexpr char KW_ENTRYTEXT[] = "TX\0ENTRYTEXT";
inline constexpr char KW_ERRORCODE[] = "EC\0ERRORCODE";
// Ordered by the short form "EN", not by the long form, as with KRTVERSION above.
inline constexpr char KW_NEBUSERNAME[] = "EN\0NEBUSERNAME";
inline constexpr char KW_EXPANDABLE[] = "EX\0EXPANDABLE";
inline constexpr char KW_FAKENEAR[] = "FK\0FAKENEAR";
inline constexpr char KW_FAMILIES[] = "FM\0FAMILIES";
inline constexpr char KW_FHITS[] = "FH\0FHITS";
inline constexpr char KW_FIELDS[] = "FD\0FIELDS";
inline constexpr char KW_FILEDATE[] = "FD\0FILEDATE";
inline constexpr char KW_FILEHANDLE[] = "FH\0FILEHANDLE";
inline constexpr char KW_FILEPOS[] = "FP\0FILEPOS";
inline constexpr char KW_FILESIZE[] = "FS\0FILESIZE";
// "FT" is one of the two most heavily shared short forms: FILETAG, FILETIME, FILETYPE, FILEEXTTYPE
// and FULLTEXT all use it. With short forms in use, two of these in the same group of values could
// not be told apart by name.
inline constexpr char KW_FILETAG[] = "FT\0FILETAG";
inline constexpr char KW_FILETIME[] = "FT\0FILETIME";
// KW_VX_FILETYPE has the same long form and, after its prefix, the same short form. The two differ
// only by "VX$", so code that strips the prefix before comparing would merge them.
inline constexpr char KW_FILETYPE[] = "FT\0FILETYPE";
inline constexpr char KW_FILEEXTTYPE[] = "FT\0FILEEXTTYPE";
inline constexpr char KW_FIRST[] = "FR\0FIRST";
inline constexpr char KW_FLDABBREV[] = "FA\0FLDABBREV";
inline constexpr char KW_FLDLIST[] = "FL\0FLDLIST";
inline constexpr char KW_FLDNAME[] = "FN\0FLDNAME";
inline constexpr char KW_FLDSEARCH[] = "FS\0FLDSEARCH";
inline constexpr char KW_FLDSORT[] = "FS\0FLDSORT";
inline constexpr char KW_FLDTYPE[] = "FY\0FLDTYPE";
inline constexpr char KW_FNEAR[] = "FN\0FNEAR";
inline constexpr char KW_FULLTEXT[] = "FT\0FULLTEXT";
inline constexpr char KW_GRAFTAG[] = "GT\0GRAFTAG";
inline constexpr char KW_GRAPHICREF[] = "GR\0GRAPHICREF";
inline constexpr char KW_GROUPID[] = "GI\0GROUPID";
// "PU" also stands for PUBLISHER and PURPOSE, and the "PT" of the next pair also for PATTERN and
// PATTERNS. The sharing pairs lie far apart in this list, so search the whole list before giving a
// new keyword a short form.
inline constexpr char KW_PEAKUSERS[] = "PU\0PEAKUSERS";
inline constexpr char KW_PEAKTIME[] = "PT\0PEAKTIME";
inline constexpr char KW_HELPTAG[] = "HT\0HELPTAG";
inline constexpr char KW_HIDDEN[] = "HI\0HIDDEN";
inline constexpr char KW_HIERARCHY[] = "HY\0HIERARCHY";
inline constexpr char KW_HITS[] = "HI\0HITS";
inline constexpr char KW_HOLDINGS[] = "HO\0HOLDINGS";
inline constexpr char KW_HLUSAGE[] = "HU\0HLUSAGE";
// Both halves are the same text, so the short and the long form give the same bytes. The pair
// still needs both copies: code that steps over the first NUL would otherwise read past the end of
// the array. KW_OP is built the same way.
inline constexpr char KW_ID[] = "ID\0ID";
inline constexpr char KW_INACTIVITY[] = "IT\0INACTIVITY";
inline constexpr char KW_INDENT[] = "IN\0INDENT";
inline constexpr char KW_INDEX[] = "IX\0INDEX";
inline constexpr char KW_INTEGER[] = "IT\0INTEGER";
inline constexpr char KW_IPNAME[] = "IP\0IPNAME";
inline constexpr char KW_ITEMTYPE[] = "IT\0ITEMTYPE";
inline constexpr char KW_IXSTOPW[] = "IS\0IXSTOPW";
inline constexpr char KW_JHMSG[] = "JM\0JHMSG";
inline constexpr char KW_KEYEXP[] = "KE\0KEYEXP";
inline constexpr char KW_KEYWORD[] = "KW\0KEYWORD";
// KEY and KEYS share "KY", and KEY is also the beginning of KEYS. A long form therefore has to be
// compared through to its end; a comparison limited to the three letters of KEY would accept KEYS
// as well. PATTERN and PATTERNS need the same care.
inline constexpr char KW_KEY[] = "KY\0KEY";
inline constexpr char KW_KEYS[] = "KY\0KEYS";
inline constexpr char KW_LANGUAGE[] = "LA\0LANGUAGE";
inline constexpr char KW_LEVEL[] = "LV\0LEVEL";
inline constexpr char KW_LENGTHOFERR[] = "LE\0LENGTHOFERR";
inline constexpr char KW_LIFO[] = "LI\0LIFO";
inline constexpr char KW_LIMIT[] = "LT\0LIMIT";
inline constexpr char KW_LOGINREQ[] = "LR\0LOGINREQ";
inline constexpr char KW_LTRUNC[] = "LT\0LTRUNC";
inline constexpr char KW_MAP[] = "MP\0MAP";
inline constexpr char KW_MARKHITS[] = "MH\0MARKHITS";
inline constexpr char KW_MARKUPLEVEL[] = "ML\0MARKUPLEVEL";
inline constexpr char KW_MARKUPVERSION[] = "MV\0MARKUPVERSION";
inline constexpr char KW_MASK[] = "MK\0MASK";
// "MD" is shared by four pairs: MASTERINGDATE, MAXDBRECS, MAXDBS and MODE. Their long forms are
// what separates them.
inline constexpr char KW_MASTERINGDATE[] = "MD\0MASTERINGDATE";
inline constexpr char KW_MAXDBRECS[] = "MD\0MAXDBRECS";
inline constexpr char KW_MAXDBS[] = "MD\0MAXDBS";
inline constexpr char KW_MAXFLDS[] = "MF\0MAXFLDS";
inline constexpr char KW_MAXMSGS[] = "MM\0MAXMSGS";
inline constexpr char KW_MAXRECS[] = "MR\0MAXRECS";
inline constexpr char KW_MAXSESSION[] = "MS\0MAXSESSION";
inline constexpr char KW_MAXTERMS[] = "MT\0MAXTERMS";
inline constexpr char KW_MAXWORDS[] = "MW\0MAXWORDS";
inline constexpr char KW_MEMBERLIST[] = "ML\0MEMBERLIST";
inline constexpr char KW_METADATACOUNT[] = "MC\0METADATACOUNT";
inline constexpr char KW_MODE[] = "MD\0MODE";
inline constexpr char KW_MORE[] = "MO\0MORE";
inline constexpr char KW_MULTIPLE[] = "MU\0MULTIPLE";
inline constexpr char KW_NAME[] = "NA\0NAME";
inline constexpr char KW_NBROADER[] = "NB\0NBROADER";
inline constexpr char KW_NBYTES[] = "NB\0NBYTES";
inline constexpr char KW_NENTRIES[] = "NE\0NENTRIES";
inline constexpr char KW_NFLDS[] = "NF\0NFLDS";
inline constexpr char KW_NHITS[] = "NH\0NHITS";
inline constexpr char KW_NNAROWER[] = "NN\0NNAROWER";
inline constexpr char KW_NOLIMIT[] = "NL\0NOLIMIT";
// At 14 characters this is one of the longest long forms, level with STRUCTUREDLIST and
// TORVAERVERSION. The last of these is written with "VX$" in front, which makes 17 characters, so
// a buffer for any keyword with its NUL needs at least 18 bytes.
inline constexpr char KW_NONDISPLAYABLE[] = "ND\0NONDISPLAYABLE";
inline constexpr char KW_NONDUPLRECS[] = "ND\0NONDUPLRECS";
inline constexpr char KW_NORMALISED[] = "NO\0NORMALISED";
inline constexpr char KW_NRECS[] = "NR\0NRECS";
inline constexpr char KW_NRELATED[] = "NR\0NRELATED";
inline constexpr char KW_NSUBHEADS[] = "NH\0NSUBHEADS";
inline constexpr char KW_NSUBTREES[] = "NS\0NSUBTREES";
inline constexpr char KW_NTERMS[] = "NT\0NTERMS";
inline constexpr char KW_NTEXT[] = "NT\0NTEXT";
inline constexpr char KW_NUMBERS[] = "NU\0NUMBERS";
inline constexpr char KW_NXSUBHEADS[] = "NX\0NXSUBHEADS";
inline constexpr char KW_OFS[] = "OS\0OFS";
inline constexpr char KW_OP[] = "OP\0OP";
inline constexpr char KW_ORGID[] = "OI\0ORGID";
inline constexpr char KW_ORGNAME[] = "ON\0ORGNAME";
inline constexpr char KW_ORGSRCHHNDL[] = "OS\0ORGSRCHHNDL";
inline constexpr char KW_PASSWORD[] = "PW\0PASSWORD";
// PATTERN and PATTERNS have the same short form, so the difference between the two exists only in
// the long form.
inline constexpr char KW_PATTERN[] = "PT\0PATTERN";
inline constexpr char KW_PATTERNS[] = "PT\0PATTERNS";
inline constexpr char KW_PERCENT[] = "PC\0PERCENT";
inline constexpr char KW_PFLDNAME[] = "PF\0PFLDNAME";
inline constexpr char KW_PHRASELIMIT[] = "PL\0PHRASELIMIT";
inline constexpr char KW_PLNAME[] = "PN\0PLNAME";
inline constexpr char KW_POSITION[] = "PO\0POSITION";
inline constexpr char KW_PRECNAME[] = "PR\0PRECNAME";
inline constexpr char KW_PREEXPLODE[] = "PX\0PREEXPLODE";
inline constexpr char KW_PREFIX[] = "PR\0PREFIX";
inline constexpr char KW_PRINTDFLT[] = "PD\0PRINTDFLT";
inline constexpr char KW_PUBLISHER[] = "PU\0PUBLISHER";
inline constexpr char KW_PURPOSE[] = "PU\0PURPOSE";
inline constexpr char KW_RANGE[] = "RA\0RANGE";
inline constexpr char KW_RECORDS[] = "RE\0RECORDS";
inline constexpr char KW_RECORDSYNTAX[] = "SX\0RECORDSYNTAX";
inline constexpr char KW_RELEVANCE[] = "RV\0RELEVANCE";
inline constexpr char KW_RELFLD[] = "RF\0RELFLD";
inline constexpr char KW_RELOGIN[] = "RL\0RELOGIN";
inline constexpr char KW_RELREC[] = "RR\0RELREC";
inline constexpr char KW_RELSORT[] = "RS\0RELSORT";
inline constexpr char KW_RELTERM[] = "RT\0RELTERM";
inline constexpr char KW_RELTREE[] = "RE\0RELTREE";
inline constexpr char KW_REPORTUSAGE[] = "RU\0REPORTUSAGE";
inline constexpr char KW_REQELEMENT[] = "RQ\0REQELEMENT";
inline constexpr char KW_REVERSE[] = "RV\0REVERSE";
inline constexpr char KW_RFNAME[] = "RF\0RFNAME";
inline constexpr char KW_RHITS[] = "RH\0RHITS";
inline constexpr char KW_RTRUNC[] = "RT\0RTRUNC";
// "SA" is also the short form of SHABBREV and SHOWABBREV, so this keyword can be identified by
// name alone only in its long form.
inline constexpr char KW_SALT[] = "SA\0SALT";
inline constexpr char KW_SEARCHREQ[] = "SR\0SEARCHREQ";
inline constexpr char KW_SEARCHTERM[] = "ST\0SEARCHTERM";
// SEARCH is the beginning of SEARCHREQ and SEARCHTERM, so matching it as a prefix would also catch
// those two. Its short form "SE" is shared with STARTOFERR, much further down.
inline constexpr char KW_SEARCH[] = "SE\0SEARCH";
inline constexpr char KW_SECURE[] = "SC\0SECURE";
inline constexpr char KW_SEEKTO[] = "SK\0SEEKTO";
inline constexpr char KW_SEFSRCHHNDL[] = "SF\0SEFSRCHHNDL";
inline constexpr char KW_SERVERDESC[] = "SD\0SERVERDESC";
inline constexpr char KW_SERVERID[] = "SI\0SERVERID";
// "SN" is the other short form with five users: SERVERNAME, SHNAME, SHORTNAME, SLNAME and SNEAR.
inline constexpr char KW_SERVERNAME[] = "SN\0SERVERNAME";
inline constexpr char KW_SERVERTYPE[] = "ST\0SERVERTYPE";
// "PJ" has no letter in common with SESSION, so the pair must be kept together as one literal;
// neither half can be recovered from the other.
inline constexpr char KW_SESSION[] = "PJ\0SESSION";
inline constexpr char KW_SFLDNAME[] = "SF\0SFLDNAME";
inline constexpr char KW_SHABBREV[] = "SA\0SHABBREV";
inline constexpr char KW_SHDESC[] = "SD\0SHDESC";
inline constexpr char KW_SHNAME[] = "SN\0SHNAME";
inline constexpr char KW_SHORTNAME[] = "SN\0SHORTNAME";
inline constexpr char KW_SHOWABBREV[] = "SA\0SHOWABBREV";
inline constexpr char KW_SHOWDFLT[] = "SD\0SHOWDFLT";
inline constexpr char KW_SHOWIDX[] = "SX\0SHOWIDX";
inline constexpr char KW_SHSRCHNAME[] = "SR\0SHSRCHNAME";
inline constexpr char KW_SHTYPE[] = "SY\0SHTYPE";
// "TI" also belongs to TITLE and TOCID, and the "TN" of SITENAME also to THNAME and TOPICNAME.
// These site keywords are filed under S by their long forms although their short forms begin with
// T.
inline constexpr char KW_SITEID[] = "TI\0SITEID";
inline constexpr char KW_SITENAME[] = "TN\0SITENAME";
inline constexpr char KW_SLNAME[] = "SN\0SLNAME";
inline constexpr char KW_SNEAR[] = "SN\0SNEAR";
inline constexpr char KW_SORT[] = "ST\0SORT";
inline constexpr char KW_SORTFIELDS[] = "OF\0SORTFIELDS";
inline constexpr char KW_SORTORDER[] = "OO\0SORTORDER";
// From here to KW_VX_WORDINST the short form is five characters, so the long form starts at offset
// 6, not 3. Code must find it by the NUL rather than by a fixed offset: at offset 3 it would read
// "AB" here. The prefix is stored in the short half only, so writing the long form means taking
// the first three characters of the pair and then the second text, which gives "VX$ABSTRACT".
inline constexpr char KW_VX_ABSTRACT[] = "VX$AB\0ABSTRACT";
inline constexpr char KW_VX_ASSOCIATES[] = "VX$AS\0ASSOCIATES";
inline constexpr char KW_VX_CONTEXT[] = "VX$CX\0CONTEXT";
inline constexpr char KW_VX_CROSSREF[] = "VX$XR\0CROSSREF";
// The whole array is 19 bytes: 5 for the short form, 12 for the long form and two NULs. Without
// its prefix, "TY" would be the short form of THYEAR and TYPE.
inline constexpr char KW_VX_DATABASETYPE[] = "VX$TY\0DATABASETYPE";
inline constexpr char KW_VX_TORVAERVERSION[] = "VX$KT\0TORVAERVERSION";
// DBSETID is one of seven long forms that occur both with and without the prefix; the others are
// ABSTRACT, FILETYPE, GROUPID, MARKUPLEVEL, RANGE and USERID. In all seven the letters after "VX$"
// equal the plain short form too, so the prefix is the sole difference between the two pairs.
inline constexpr char KW_VX_DBSETID[] = "VX$DS\0DBSETID";
inline constexpr char KW_VX_DICTWORD[] = "VX$DW\0DICTWORD";
inline constexpr char KW_VX_DNLOADLIM[] = "VX$DL\0DNLOADLIM";
inline constexpr char KW_VX_DOUBLEPOST[] = "VX$DP\0DOUBLEPOST";
inline constexpr char KW_VX_FILETYPE[] = "VX$FT\0FILETYPE";
inline constexpr char KW_VX_FOOTNOTES[] = "VX$FN\0FOOTNOTES";
inline constexpr char KW_VX_GRAPHICS[] = "VX$GR\0GRAPHICS";
inline constexpr char KW_VX_GROUPID[] = "VX$GI\0GROUPID";
inline constexpr char KW_VX_HOTLINK[] = "VX$HL\0HOTLINK";
inline constexpr char KW_VX_LOOKUPMETHOD[] = "VX$LM\0LOOKUPMETHOD";
inline constexpr char KW_VX_LOOKUPTAG[] = "VX$LK\0LOOKUPTAG";
inline constexpr char KW_VX_MARKUPLEVEL[] = "VX$ML\0MARKUPLEVEL";
inline constexpr char KW_VX_PARENTS[] = "VX$PA\0PARENTS";
inline constexpr char KW_VX_PERM[] = "VX$PM\0PERM";
inline constexpr char KW_VX_PRINTLIM[] = "VX$PL\0PRINTLIM";
// The prefix does not make short forms unique: RANGE and READAHEAD are both "VX$RA", and TABLES
// and THBUFSRCH further down are both "VX$TB". Only the long form, together with the prefix,
// identifies these.
inline constexpr char KW_VX_RANGE[] = "VX$RA\0RANGE";
inline constexpr char KW_VX_READAHEAD[] = "VX$RA\0READAHEAD";
inline constexpr char KW_VX_BITMAP[] = "VX$SM\0BITMAP";
inline constexpr char KW_VX_BUFFER[] = "VX$SB\0BUFFER";
inline constexpr char KW_VX_SENTENCES[] = "VX$ST\0SENTENCES";
inline constexpr char KW_VX_SENTINST[] = "VX$SI\0SENTINST";
inline constexpr char KW_VX_SENTPOST[] = "VX$SP\0SENTPOST";
inline constexpr char KW_VX_SKIP[] = "VX$SK\0SKIP";
inline constexpr char KW_VX_TABLES[] = "VX$TB\0TABLES";
inline constexpr char KW_VX_THBUFSRCH[] = "VX$TB\0THBUFSRCH";
inline constexpr char KW_VX_THSELPERM[] = "VX$TP\0THSELPERM";
inline constexpr char KW_VX_USERID[] = "VX$UI\0USERID";
inline constexpr char KW_VX_VMAPFROM[] = "VX$VF\0VMAPFROM";
inline constexpr char KW_VX_VMAPTO[] = "VX$VT\0VMAPTO";
inline constexpr char KW_VX_WIDETABLE[] = "VX$WT\0WIDETABLE";
inline constexpr char KW_VX_WORDINST[] = "VX$WI\0WORDINST";
// The plain pairs resume here with S names that would sort before the "VX$" block's end, so the
// block splits the S group in two. A keyword starting with S may therefore stand on either side of
// it.
inline constexpr char KW_SRCHDFLT[] = "RD\0SRCHDFLT";
inline constexpr char KW_SRCFLDS[] = "SF\0SRCFLDS";
inline constexpr char KW_SRECNAME[] = "SR\0SRECNAME";
inline constexpr char KW_STARTOFFSET[] = "SO\0STARTOFFSET";
inline constexpr char KW_STARTOFERR[] = "SE\0STARTOFERR";
inline constexpr char KW_STOPWORD[] = "SW\0STOPWORD";
inline constexpr char KW_STRUCTUREDLIST[] = "SL\0STRUCTUREDLIST";
// The second character of this short form and the next is a digit, so a check that accepts only
// letters would turn them away. The digit stands before the escape and does not become part of it;
// right after "\0" it would.
inline constexpr char KW_SUBHDG1[] = "S1\0SUBHDG1";
inline constexpr char KW_SUBHDG2[] = "S2\0SUBHDG2";
inline constexpr char KW_SWITCH[] = "SW\0SWITCH";
inline constexpr char KW_TAG[] = "TG\0TAG";
inline constexpr char KW_TERM[] = "TM\0TERM";
inline constexpr char KW_THESAURUS[] = "TH\0THESAURUS";
inline constexpr char KW_THEXPLODE[] = "TE\0THEXPLODE";
inline constexpr char KW_THFIELD[] = "TF\0THFIELD";
inline constexpr char KW_THNAME[] = "TN\0THNAME";
inline constexpr char KW_THSUBHDG[] = "TS\0THSUBHDG";
inline constexpr char KW_THTERMDTL[] = "TD\0THTERMDTL";
inline constexpr char KW_THTREE[] = "TT\0THTREE";
inline constexpr char KW_THYEAR[] = "TY\0THYEAR";
inline constexpr char KW_TITLE[] = "TI\0TITLE";
// TOC is the beginning of TOCID, TOCINDEX and TOCRESPTYPE, so it too must be compared including
// its terminating NUL.
inline constexpr char KW_TOC[] = "TC\0TOC";
inline constexpr char KW_TOCID[] = "TI\0TOCID";
inline constexpr char KW_TOCINDEX[] = "TX\0TOCINDEX";
inline constexpr char KW_TOCRESPTYPE[] = "TT\0TOCRESPTYPE";
inline constexpr char KW_TOKEN[] = "TK\0TOKEN";
inline constexpr char KW_TOPICNAME[] = "TN\0TOPICNAME";
inline constexpr char KW_TOPICTYPE[] = "TT\0TOPICTYPE";
inline constexpr char KW_TOP[] = "TP\0TOP";
inline constexpr char KW_TRUSTME[] = "TR\0TRUSTME";
// "TY" is shared with THYEAR, and with KW_VX_DATABASETYPE once the prefix is ignored.
inline constexpr char KW_TYPE[] = "TY\0TYPE";
inline constexpr char KW_UIPARSETYPE[] = "UT\0UIPARSETYPE";
inline constexpr char KW_UNIVERSAL[] = "UV\0UNIVERSAL";
inline constexpr char KW_USERID[] = "UI\0USERID";
inline constexpr char KW_USERNAME[] = "UN\0USERNAME";
inline constexpr char KW_USERTYPE[] = "UT\0USERTYPE";
inline constexpr char KW_VALUE[] = "VA\0VALUE";
inline constexpr char KW_VERSION[] = "VR\0VERSION";
inline constexpr char KW_WILDCARDS[] = "WC\0WILDCARDS";
inline constexpr char KW_WNEAR[] = "WN\0WNEAR";
inline constexpr char KW_WORD[] = "WD\0WORD";
inline constexpr char KW_WSEQ[] = "WS\0WSEQ";

// The number of pairs above, and the table of all of them in order.
inline constexpr unsigned KRS_KEYWORD_COUNT = 275;
// The table holds pointers to the arrays above, not copies. The arrays are inline, so each has one
// address across the whole program, and an entry can be compared by pointer with its constant.
// When adding a pair, add the constant, its entry here and one to KRS_KEYWORD_COUNT together. An
// entry too many fails to compile, but a count that is too high compiles and leaves null pointers
// at the end, which a loop up to the count would then pass to string functions. Position matters
// only to code that stores an index, since inserting a pair shifts all later ones.
inline constexpr const char* KRS_KEYWORDS[KRS_KEYWORD_COUNT] = {
    KW_ABSREC,
    KW_ABSTRACT,
    KW_ALPHA,
    KW_ALLOWMULTI,
    KW_ATTRIBUTENAME,
    KW_ATVALUES,
    KW_AVHANDLE,
    KW_BEFORE,
    KW_BROADENED,
    KW_BUILDDATE,
    KW_BUILDPARTIALS,
    KW_CANDOWNLOAD,
    KW_CANPRINT,
    KW_CANSORT,
    KW_CASESENS,
    KW_CHARSET,
    KW_CHECKIP,
    KW_COLLATE,
    KW_COMMONWORDS,
    KW_COPYRIGHT,
    KW_COSTPCHAR,
    KW_COUNT,
    KW_DATA,
    KW_DATATYPE,
    KW_DATESCOVERED,
    KW_DBDETAIL,
    KW_DBHANDLE,
    KW_DBID,
    KW_DBNAME,
    KW_DBSETID,
    KW_DDPERR,
    KW_DETAILS,
    KW_DIRECTION,
    KW_DISPLAY,
    KW_DNLOADDFLT,
    KW_KRTVERSION,
    KW_ELEMENTS,
    KW_ENGLISHABBREV,
    KW_ENTRYTEXT,
    KW_ERRORCODE,
    KW_NEBUSERNAME,
    KW_EXPANDABLE,
    KW_FAKENEAR,
    KW_FAMILIES,
    KW_FHITS,
    KW_FIELDS,
    KW_FILEDATE,
    KW_FILEHANDLE,
    KW_FILEPOS,
    KW_FILESIZE,
    KW_FILETAG,
    KW_FILETIME,
    KW_FILETYPE,
    KW_FILEEXTTYPE,
    KW_FIRST,
    KW_FLDABBREV,
    KW_FLDLIST,
    KW_FLDNAME,
    KW_FLDSEARCH,
    KW_FLDSORT,
    KW_FLDTYPE,
    KW_FNEAR,
    KW_FULLTEXT,
    KW_GRAFTAG,
    KW_GRAPHICREF,
    KW_GROUPID,
    KW_PEAKUSERS,
    KW_PEAKTIME,
    KW_HELPTAG,
    KW_HIDDEN,
    KW_HIERARCHY,
    KW_HITS,
    KW_HOLDINGS,
    KW_HLUSAGE,
    KW_ID,
    KW_INACTIVITY,
    KW_INDENT,
    KW_INDEX,
    KW_INTEGER,
    KW_IPNAME,
    KW_ITEMTYPE,
    KW_IXSTOPW,
    KW_JHMSG,
    KW_KEYEXP,
    KW_KEYWORD,
    KW_KEY,
    KW_KEYS,
    KW_LANGUAGE,
    KW_LEVEL,
    KW_LENGTHOFERR,
    KW_LIFO,
    KW_LIMIT,
    KW_LOGINREQ,
    KW_LTRUNC,
    KW_MAP,
    KW_MARKHITS,
    KW_MARKUPLEVEL,
    KW_MARKUPVERSION,
    KW_MASK,
    KW_MASTERINGDATE,
    KW_MAXDBRECS,
    KW_MAXDBS,
    KW_MAXFLDS,
    KW_MAXMSGS,
    KW_MAXRECS,
    KW_MAXSESSION,
    KW_MAXTERMS,
    KW_MAXWORDS,
    KW_MEMBERLIST,
    KW_METADATACOUNT,
    KW_MODE,
    KW_MORE,
    KW_MULTIPLE,
    KW_NAME,
    KW_NBROADER,
    KW_NBYTES,
    KW_NENTRIES,
    KW_NFLDS,
    KW_NHITS,
    KW_NNAROWER,
    KW_NOLIMIT,
    KW_NONDISPLAYABLE,
    KW_NONDUPLRECS,
    KW_NORMALISED,
    KW_NRECS,
    KW_NRELATED,
    KW_NSUBHEADS,
    KW_NSUBTREES,
    KW_NTERMS,
    KW_NTEXT,
    KW_NUMBERS,
    KW_NXSUBHEADS,
    KW_OFS,
    KW_OP,
    KW_ORGID,
    KW_ORGNAME,
    KW_ORGSRCHHNDL,
    KW_PASSWORD,
    KW_PATTERN,
    KW_PATTERNS,
    KW_PERCENT,
    KW_PFLDNAME,
    KW_PHRASELIMIT,
    KW_PLNAME,
    KW_POSITION,
    KW_PRECNAME,
    KW_PREEXPLODE,
    KW_PREFIX,
    KW_PRINTDFLT,
    KW_PUBLISHER,
    KW_PURPOSE,
    KW_RANGE,
    KW_RECORDS,
    KW_RECORDSYNTAX,
    KW_RELEVANCE,
    KW_RELFLD,
    KW_RELOGIN,
    KW_RELREC,
    KW_RELSORT,
    KW_RELTERM,
    KW_RELTREE,
    KW_REPORTUSAGE,
    KW_REQELEMENT,
    KW_REVERSE,
    KW_RFNAME,
    KW_RHITS,
    KW_RTRUNC,
    KW_SALT,
    KW_SEARCHREQ,
    KW_SEARCHTERM,
    KW_SEARCH,
    KW_SECURE,
    KW_SEEKTO,
    KW_SEFSRCHHNDL,
    KW_SERVERDESC,
    KW_SERVERID,
    KW_SERVERNAME,
    KW_SERVERTYPE,
    KW_SESSION,
    KW_SFLDNAME,
    KW_SHABBREV,
    KW_SHDESC,
    KW_SHNAME,
    KW_SHORTNAME,
    KW_SHOWABBREV,
    KW_SHOWDFLT,
    KW_SHOWIDX,
    KW_SHSRCHNAME,
    KW_SHTYPE,
    KW_SITEID,
    KW_SITENAME,
    KW_SLNAME,
    KW_SNEAR,
    KW_SORT,
    KW_SORTFIELDS,
    KW_SORTORDER,
    KW_VX_ABSTRACT,
    KW_VX_ASSOCIATES,
    KW_VX_CONTEXT,
    KW_VX_CROSSREF,
    KW_VX_DATABASETYPE,
    KW_VX_TORVAERVERSION,
    KW_VX_DBSETID,
    KW_VX_DICTWORD,
    KW_VX_DNLOADLIM,
    KW_VX_DOUBLEPOST,
    KW_VX_FILETYPE,
    KW_VX_FOOTNOTES,
    KW_VX_GRAPHICS,
    KW_VX_GROUPID,
    KW_VX_HOTLINK,
    KW_VX_LOOKUPMETHOD,
    KW_VX_LOOKUPTAG,
    KW_VX_MARKUPLEVEL,
    KW_VX_PARENTS,
    KW_VX_PERM,
    KW_VX_PRINTLIM,
    KW_VX_RANGE,
    KW_VX_READAHEAD,
    KW_VX_BITMAP,
    KW_VX_BUFFER,
    KW_VX_SENTENCES,
    KW_VX_SENTINST,
    KW_VX_SENTPOST,
    KW_VX_SKIP,
    KW_VX_TABLES,
    KW_VX_THBUFSRCH,
    KW_VX_THSELPERM,
    KW_VX_USERID,
    KW_VX_VMAPFROM,
    KW_VX_VMAPTO,
    KW_VX_WIDETABLE,
    KW_VX_WORDINST,
    KW_SRCHDFLT,
    KW_SRCFLDS,
    KW_SRECNAME,
    KW_STARTOFFSET,
    KW_STARTOFERR,
    KW_STOPWORD,
    KW_STRUCTUREDLIST,
    KW_SUBHDG1,
    KW_SUBHDG2,
    KW_SWITCH,
    KW_TAG,
    KW_TERM,
    KW_THESAURUS,
    KW_THEXPLODE,
    KW_THFIELD,
    KW_THNAME,
    KW_THSUBHDG,
    KW_THTERMDTL,
    KW_THTREE,
    KW_THYEAR,
    KW_TITLE,
    KW_TOC,
    KW_TOCID,
    KW_TOCINDEX,
    KW_TOCRESPTYPE,
    KW_TOKEN,
    KW_TOPICNAME,
    KW_TOPICTYPE,
    KW_TOP,
    KW_TRUSTME,
    KW_TYPE,
    KW_UIPARSETYPE,
    KW_UNIVERSAL,
    KW_USERID,
    KW_USERNAME,
    KW_USERTYPE,
    KW_VALUE,
    KW_VERSION,
    KW_WILDCARDS,
    KW_WNEAR,
    KW_WORD,
    KW_WSEQ,
};
