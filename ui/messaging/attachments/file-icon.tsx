/** The icon of a file by its content type (image, video, audio, archive, document or any file). */
import { File, FileArchive, FileImage, FileMusic, FileText, FileVideoCamera, type LucideProps } from "lucide-react";
import { fileIconKind, type FileIconKind } from "./attachment-kinds";

const ICONS: Record<FileIconKind, (props: LucideProps) => React.ReactNode> = {
  image: FileImage,
  video: FileVideoCamera,
  audio: FileMusic,
  archive: FileArchive,
  document: FileText,
  file: File,
};

export function FileIcon({ contentType, className }: { contentType: string; className?: string }) {
  const kind = fileIconKind(contentType);
  const Icon = ICONS[kind];
  return <Icon className={className} aria-hidden data-file-icon={kind} />;
}
