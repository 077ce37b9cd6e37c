<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>Tools</name>
    <message><source>Don&apos;t ask again</source><translation>Nie pytaj ponownie</translation></message>
    <message><source>&amp;Yes</source><translation>&amp;Tak</translation></message>
    <message><source>&amp;No</source><translation>&amp;Nie</translation></message>
    <message><source>B</source><translation>B</translation></message>
    <message><source>KB</source><translation>KB</translation></message>
    <message><source>MB</source><translation>MB</translation></message>
    <message><source>GB</source><translation>GB</translation></message>
    <message><source>TB</source><translation>TB</translation></message>
    <message><source>PB</source><translation>PB</translation></message>
    <message><source>EB</source><translation>EB</translation></message>
    <message><source>ZB</source><translation>ZB</translation></message>
    <message><source>YB</source><translation>YB</translation></message>
</context>
</TS>
