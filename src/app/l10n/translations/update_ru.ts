<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>update</name>
    <message>
        <source>the file was corrupted while downloading – please try again</source>
        <translation>файл повреждён при скачивании – попробуйте ещё раз</translation>
    </message>
    <message>
        <source>can't reach the update server – check your internet connection and tap “Update” again</source>
        <translation>нет связи с сервером обновлений – проверьте интернет и нажмите «Обновить» ещё раз</translation>
    </message>
    <message>
        <source>download: HTTP %1</source>
        <translation>скачивание: HTTP %1</translation>
    </message>
    <message>
        <source>couldn't start the installer – please try again</source>
        <translation>не удалось запустить установщик – попробуйте ещё раз</translation>
    </message>
    <message>
        <source>the update has no valid file name</source>
        <translation>у обновления нет допустимого имени файла</translation>
    </message>
</context>
</TS>
