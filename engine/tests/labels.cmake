# Labels and timeouts of the engine's tests by name; ctest reads this after the list of
# tests that gtest_discover_tests wrote (engine_tests_TESTS).
#   unit     needs nothing outside the test program
#   oracle   checks against an independent tool or its data (Python, qpdf, poppler-utils,
#            msgconvert, olefile, gsf, fontTools, FriBidi, npm modules, URW fonts), or
#            writes its fixtures with Perl's OLE::Storage_Lite
#   program  runs the brevane program
#   slow     takes more than a few seconds; gets a longer timeout
# `ctest -L unit` is the quick loop; `ctest -LE slow` leaves the slow ones out.
set(oracle_patterns
  "^(CfbOracle|OpenMsg|PdfOracle|SelectMsgBody|ReadFixedProperties|ReadStringProperty|ReadBinaryProperty)\\."
  "^(ConvertCorpus|MimeCorpus|SplitMbox|TransferDecoders|DecodeCharset|FiletimeToText|ToWinansiByte|TrueType|Unicode|RtfReaders)\\..*(Agree|Python|Converts)"
  "^CombineEmails\\.(SectionsInTheGivenOrder|Titles|OutlookFileWithAttachedMessageAndAnotherFile)$"
  "^InterruptedWrite\\.Killed"
  "^ConvertEndToEnd\\.(ExamplesFromAReadOnlyFolder|SameNamesNumberedAcrossConcurrentRuns)$"
  "^OutlookRun\\.(MixedFolderThroughTheProgram|CorpusMessageWithRtfBodyAndJpeg)$"
  "^LayOutSection\\.(SectionsFollowEachOther|ManyScriptsReadBackWithPdftotext|CorpusImagesReadBackWithPdfimages)$"
  "^DecodeCodePage\\.EveryByteAndPairMatchesPythonCodecs$"
  "^PrepareInlineImage\\.CorpusAgainstIndependentReaders$"
  "^MeasureText\\.HelveticaWidthsAgreeWithStandardMetrics$"
  "^(LookupArabicJoining\\.FormsMatchUnicodeDecompositions|ShapeLine\\.AgreesWithFribidiOnCountryNames)$")
set(program_patterns
  "^(CommandLine|ConvertCorpus|ConvertEndToEnd|InterruptedWrite)\\."
  "^OutlookRun\\.MixedFolderThroughTheProgram$")
set(slow_patterns
  "^InterruptedWrite\\.Killed"
  "^ConvertCorpus\\.EveryMessageConverts$"
  "^ConvertEndToEnd\\.SameNamesNumberedAcrossConcurrentRuns$"
  "^OpenMsg\\.GeneratedMessagesAgreeWithMsgconvert$"
  "^OpenMsgHostile\\.SharedStreamsStopAtTheReadBudget$"
  "^TrueType\\.AgreesWithFontTools$"
  "^Unicode\\.AgreesWithPythonUnicodedata$")
# Seconds; the sanitizer build on two cores is the slowest place a test runs.
set(timeout_seconds 300)
set(slow_timeout_seconds 900)

foreach(test IN LISTS engine_tests_TESTS)
  set(labels "")
  foreach(kind oracle program slow)
    foreach(pattern IN LISTS ${kind}_patterns)
      if(test MATCHES "${pattern}")
        list(APPEND labels ${kind})
        break()
      endif()
    endforeach()
  endforeach()
  if(NOT labels MATCHES "oracle|program")
    list(PREPEND labels unit)
  endif()
  set(timeout ${timeout_seconds})
  list(FIND labels slow slow_index)
  if(slow_index GREATER -1)
    set(timeout ${slow_timeout_seconds})
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endforeach()
