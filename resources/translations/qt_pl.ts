<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>QPlatformTheme</name>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>Cancel</source><translation>Anuluj</translation></message>
    <message><source>&amp;Yes</source><translation>&amp;Tak</translation></message>
    <message><source>&amp;No</source><translation>&amp;Nie</translation></message>
    <message><source>Close</source><translation>Zamknij</translation></message>
</context>
<context>
    <name>QFileDialog</name>
    <message><source>Open</source><translation>Otwórz</translation></message>
    <message><source>&amp;Open</source><translation>&amp;Otwórz</translation></message>
    <message><source>Look in:</source><translation>Szukaj w:</translation></message>
    <message><source>File &amp;name:</source><translation>&amp;Nazwa pliku:</translation></message>
    <message><source>Files of type:</source><translation>Pliki typu:</translation></message>
</context>
</TS>
